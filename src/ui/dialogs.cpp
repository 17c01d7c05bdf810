/*
 * Routes each message, question and file dialog through a count of open ones, then shows it
 * through the show methods that QtDialogs implements with Qt's own boxes. The count lets
 * modalClosed be emitted once, when the last of several nested dialogs has closed. error() ends up
 * in message(), so it is counted too.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

// The guard's destructor does the counting down, so it also happens when show() throws. With a box
// opened over a file dialog the count goes 1, 2, 1, 0 and modalClosed comes only at 0. A directly
// connected slot runs before the caller gets the result.
template <class Show>
auto Dialogs::whileOpen(Show&& show) {
    struct Open {
        Dialogs& dialogs;
        explicit Open(Dialogs& d) : dialogs(d) { ++dialogs.openModals_; }
        ~Open() {
            if (--dialogs.openModals_ == 0) {
                emit dialogs.modalClosed();
            }
        }
    } open(*this);
    return show();
}

void Dialogs::message(const QString& text, const QString& caption, Icon icon) {
    whileOpen([&] { showMessage(text, caption, icon); });
}

bool Dialogs::askYesNo(const QString& text, const QString& caption, Icon icon) {
    return whileOpen([&] { return showQuestion(text, caption, icon); });
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter, QString* selectedFilter) {
    return whileOpen([&] { return showOpenFile(parent, caption, start, filter, selectedFilter); });
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter) {
    return whileOpen([&] { return showSaveFile(parent, caption, start, filter); });
}

void Dialogs::error(const QString& message) {
    QString text = message;
    // The comparison is by character code: letters, digits and "?" lie above the full stop and get
    // one added, while a text ending in ".", "!" or ")" stays as it is.
    if (!text.isEmpty() && text.back() > QChar('.')) {
        text += '.';
    }
    this->message(text, QString(), Icon::Stop);
}

namespace {

// Room beside a caption for the window frame's buttons and icon.
constexpr int kCaptionFrameRoom = 160;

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
    // The pair is replaced first; otherwise a CR LF would become two line breaks instead of one.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
}

// A box as wide as its text would cut a short text's caption down to "R...2".
void fitCaption(QMessageBox& box) {
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int width =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kCaptionFrameRoom;
    // The zero-height spacer goes into a new last row across all columns of the box's grid and so
    // forces the width. If the layout is no grid, the box stays as it was.
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (layout != nullptr) {
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                        layout->rowCount(), 0, 1, layout->columnCount());
    }
}

QString boxCaption(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationName() : caption;
}

}  // namespace

void QtDialogs::showMessage(const QString& text, const QString& caption, Icon icon) {
    QMessageBox box(boxIcon(icon), boxCaption(caption), boxText(text), QMessageBox::Ok);
    fitCaption(box);
    box.exec();
}

bool QtDialogs::showQuestion(const QString& text, const QString& caption, Icon icon) {
    QMessageBox box(boxIcon(icon), boxCaption(caption), boxText(text),
                    QMessageBox::Yes | QMessageBox::No);
    // No is the preselected answer and also the one for Escape or closing the box, so confirming
    // takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::showOpenFile(QWidget* parent, const QString& caption, const QString& start,
                                const QString& filter, QString* selectedFilter) {
    return QFileDialog::getOpenFileName(parent, caption, start, filter, selectedFilter);
}

QString QtDialogs::showSaveFile(QWidget* parent, const QString& caption, const QString& start,
                                const QString& filter) {
    // The commands ask themselves, naming every file they would replace.
    return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
