#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

void Dialogs::error(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && text.back() > QChar('.')) {
        text += '.';
    }
    this->message(text, QString(), Icon::Stop);
}

namespace {

QMessageBox::Icon boxIcon(Dialogs::Icon icon) {
    switch (icon) {
        case Dialogs::Icon::Information:
            return QMessageBox::Information;
        case Dialogs::Icon::Warning:
            return QMessageBox::Warning;
        case Dialogs::Icon::Stop:
            return QMessageBox::Critical;
        case Dialogs::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A message box breaks lines at CR LF and also at a lone CR or LF; Qt breaks only at LF.
QString boxText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
}

int runBox(const QString& text, const QString& caption, Dialogs::Icon icon,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(boxIcon(icon), caption.isEmpty() ? QApplication::applicationName() : caption,
                    boxText(text), buttons);
    return box.exec();
}

}  // namespace

void QtDialogs::message(const QString& text, const QString& caption, Icon icon) {
    runBox(text, caption, icon, QMessageBox::Ok);
}

bool QtDialogs::askYesNo(const QString& text, const QString& caption, Icon icon) {
    return runBox(text, caption, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& caption, const QString& start,
                                const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& start,
                                const QString& filter) {
    // The commands ask themselves, naming every file they would replace.
    return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
