/*
 * Shows the two stored bar flags as check boxes and writes them back on Save. Each non-spontaneous
 * show reads the flags, when the settings key exists, into both the check boxes and the two
 * actions passed in; Save changes the store alone. The flags are read and written between
 * openExisting and store_.end(), and an error is reported after the store is ended.
 */
#include "settings/viewform.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>

#include "ui/forms.h"

namespace {

QCheckBox* addCheckBox(QWidget* parent, const char* name, const QString& caption, int top) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(16, top, 201, 17);
    return box;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(left, 88, 107, 25);
    return button;
}

}  // namespace

TviewForm::TviewForm(rv2::SettingsStore& store, Dialogs& dialogs, QAction* shortcutBarItem,
                     QAction* hintBarItem, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      store_(store),
      dialogs_(dialogs),
      shortcutBarItem_(shortcutBarItem),
      hintBarItem_(hintBarItem) {
    setObjectName("viewForm");
    setWindowTitle("View settings");
    setFont(formFont());
    setFixedSize(242, 121);
    keepOnlyTheTitle(this);

    // Created in tab order, so the focus chain follows it.
    QGroupBox* groupBox1 = addDockedGroupBox(this, "GroupBox1", "Visible toolbars", 0, 81);
    shortCheck_ = addCheckBox(groupBox1, "shortCheck", "Shortcut bar", 24);
    hintCheck_ = addCheckBox(groupBox1, "hintCheck", "Hint bar", 48);
    // Save is created before Cancel and so comes first in the tab order, though it stands to the
    // right of it.
    QPushButton* button1 = addButton(this, "Button1", "Save view settings", 128);
    QPushButton* button2 = addButton(this, "Button2", "Cancel", 6);

    connect(button1, &QPushButton::clicked, this, &TviewForm::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TviewForm::Button2Click);
    connectDialogKeys(this, button2);

    centreOnScreen(this);
}

void TviewForm::closeEvent(QCloseEvent* event) {
    // Only its two buttons close it: the window system's close is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TviewForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring an already shown window.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Without a settings key nothing is read, and check boxes and actions keep the state they had.
void TviewForm::FormShow() {
    if (!store_.keyExists()) {
        return;
    }
    store_.openExisting();
    const rv2::Status loaded = loadStored();
    store_.end();
    if (!loaded) {
        dialogs_.error(QString::fromStdString(loaded.message()));
    }
}

// The caller must have opened the store. A failure on the second flag leaves the first one already
// applied to its check box and its action, and the hint bar's pair unchanged.
rv2::Status TviewForm::loadStored() {
    // Setting a check mark does not trigger the toggle, so no bar changes.
    rv2::Result<bool> shortcutBar = store_.readFlag(rv2::kShortcutBarValue);
    if (!shortcutBar) {
        return shortcutBar.error();
    }
    shortCheck_->setChecked(*shortcutBar);
    shortcutBarItem_->setChecked(*shortcutBar);
    rv2::Result<bool> hintBar = store_.readFlag(rv2::kHintBarValue);
    if (!hintBar) {
        return hintBar.error();
    }
    hintCheck_->setChecked(*hintBar);
    hintBarItem_->setChecked(*hintBar);
    return {};
}

// A failed write keeps the dialog open with the user's choice. The actions are not touched here;
// loadStored sets them at the next show.
void TviewForm::Button1Click() {
    store_.openExisting();
    const rv2::Status written = writeFlags();
    store_.end();
    if (!written) {
        dialogs_.error(QString::fromStdString(written.message()));
        return;
    }
    close();
}

rv2::Status TviewForm::writeFlags() {
    if (rv2::Status written = store_.writeFlag(rv2::kShortcutBarValue, shortCheck_->isChecked());
        !written) {
        return written;
    }
    return store_.writeFlag(rv2::kHintBarValue, hintCheck_->isChecked());
}

// Nothing has to be restored: with a settings key present, the next show sets the check boxes from
// the store again.
void TviewForm::Button2Click() {
    close();
}
