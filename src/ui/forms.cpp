#include "ui/forms.h"

#include <QKeySequence>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSvgRenderer>
#include <QWidget>

QFont formFont() {
    // Narrow faces close to Tahoma's widths, for systems without it.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void centreOnScreen(QWidget* window) {
    window->move(window->screen()->availableGeometry().center() - window->rect().center());
}

void showForm(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

QPixmap svgPixmap(const QString& file, QSize size, const QWidget* window) {
    const qreal ratio = window->screen()->devicePixelRatio();
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void pressFocusedButtonOnEnter(QWidget* window) {
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        QObject::connect(shortcut, &QShortcut::activated, window, [window] {
            if (auto* button = qobject_cast<QPushButton*>(window->focusWidget())) {
                button->click();
            }
        });
    }
}
