/*
 * Sets up the look and keys that windows of the program share: font, position, frame hints,
 * pictures and docked boxes. Apart from the font, each function works on the window as it is at
 * the call. Position and box width are computed once and do not follow later resizing, so the
 * window needs its size first.
 */
#include "ui/forms.h"

#include <QGroupBox>
#include <QKeySequence>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSvgRenderer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>

#ifdef RAVELIN2_X11
#include <xcb/xcb.h>
#include <QGuiApplication>
#endif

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
    // The window's own size decides the offset: 300 x 200 on a free area of 1920 x 1040 at the
    // origin moves to 959 - 149 = 810 and 519 - 99 = 420.
    window->move(window->screen()->availableGeometry().center() - window->rect().center());
}

void showForm(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

QPixmap svgPixmap(const QString& file, QSize size, const QWidget* window) {
    const qreal ratio = window->screen()->devicePixelRatio();
    // Physical pixels: 16 x 16 at a ratio of 1.5 gives 24 x 24. The picture is painted while the
    // pixmap's own ratio is still 1; setting the ratio afterwards makes it count as 16 x 16 again.
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void keepOnlyTheTitle(QWidget* window) {
#ifdef RAVELIN2_X11
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Not on X11 (the offscreen platform may offer the interface without a connection).
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr ||
        x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    constexpr char kHints[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kHints - 1, kHints), nullptr);
    if (reply == nullptr) {
        return;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    // Flags: functions and decorations given; functions: move; decorations:
    // border and title. Qt writes its own hints only when the window is created
    // or its flags change.
    const std::uint32_t hints[5] = {1 | 2, 4, 2 | 8, 0, 0};
    // winId() creates the native window if there is none yet, so the hints have a window to go to
    // before the first show.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom, atom, 32, 5, hints);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

void connectDialogKeys(QWidget* window, QAbstractButton* cancelButton) {
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        // With no focus, or focus on something other than a push button, the cast gives null and
        // the key does nothing.
        QObject::connect(shortcut, &QShortcut::activated, window, [window] {
            if (auto* button = qobject_cast<QPushButton*>(window->focusWidget())) {
                button->click();
            }
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, cancelButton, &QAbstractButton::click);
}

QGroupBox* addDockedGroupBox(QWidget* window, const char* name, const QString& caption, int top,
                             int height) {
    // The frame is drawn at the box's edges; this keeps it off the window's.
    constexpr int kSideMargin = 4;
    auto* box = new QGroupBox(caption, window);
    box->setObjectName(QString::fromLatin1(name));
    // A window 300 wide gets a box from x = 4 that is 292 wide.
    box->setGeometry(kSideMargin, top, window->width() - 2 * kSideMargin, height);
    return box;
}
