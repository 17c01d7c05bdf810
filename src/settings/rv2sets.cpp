/*
 * Builds the settings dialog and moves its values between the store, the controls and a snapshot
 * used for undoing edits. The controls themselves hold the current values, so gamePath and the
 * auto-save getters return unsaved edits too. Each non-spontaneous show reads the store into the
 * controls, when the settings key exists, and then takes the snapshot; Save writes the controls to
 * the store, and Cancel puts the snapshot back. Values are read and written between an open call
 * and store_.end(), while keyExists is asked outside such a pair.
 */
#include "settings/rv2sets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <utility>

#include "settings/spin_edit.h"
#include "ui/forms.h"

namespace {

// The longest interval in whole minutes whose milliseconds fit a signed 32-bit count.
constexpr int kLongestTimerMinutes = 35791;
constexpr int kMillisecondsPerMinute = 60000;

QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption,
                       const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

Trv2sets::Trv2sets(rv2::SettingsStore& store, Dialogs& dialogs, QWidget* mainWindow,
                   std::function<void()> terminate, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      store_(store),
      dialogs_(dialogs),
      mainWindow_(mainWindow),
      terminate_(std::move(terminate)) {
    setObjectName("rv2sets");
    setWindowTitle("Editor Settings");
    setFont(formFont());
    setFixedSize(349, 272);
    keepOnlyTheTitle(this);

    // Created in tab order, so the focus chain follows it.
    QGroupBox* groupBox1 =
        addDockedGroupBox(this, "GroupBox1", "Tiberian Sun folder location", 0, 81);
    addLabel(groupBox1, "Label1", "Path to SUN.EXE file:", 8, 24);
    pathEdit_ = new QLineEdit(groupBox1);
    pathEdit_->setObjectName("pathEdit");
    pathEdit_->setGeometry(8, 40, 265, 21);
    QPushButton* browseBtn = addButton(groupBox1, "browseBtn", "Browse", QRect(280, 40, 59, 21));

    QGroupBox* groupBox2 = addDockedGroupBox(this, "GroupBox2", "Language", 81, 64);
    langCombo_ = new QComboBox(groupBox2);
    langCombo_->setObjectName("langCombo");
    langCombo_->setEditable(true);
    langCombo_->setInsertPolicy(QComboBox::NoInsert);
    langCombo_->addItem("English");
    langCombo_->setEditText("English");
    langCombo_->setGeometry(8, 24, 329, 21);

    QGroupBox* groupBox3 = addDockedGroupBox(this, "GroupBox3", "Project settings", 145, 88);
    addLabel(groupBox3, "Label2", "Auto-save project every:", 8, 32);
    spinEdit1_ = new SpinEdit(groupBox3);
    spinEdit1_->setObjectName("SpinEdit1");
    spinEdit1_->setGeometry(144, 24, 81, 22);
    addLabel(groupBox3, "Label3", "minutes", 232, 32);
    addLabel(groupBox3, "Label4", "To disable auto-save enter 0 in the field above.", 8, 64);

    QPushButton* savesetBtn =
        addButton(this, "savesetBtn", "Save settings", QRect(240, 240, 99, 25));
    QPushButton* cancelSetBtn = addButton(this, "cancelSetBtn", "Cancel", QRect(128, 240, 99, 25));

    connect(browseBtn, &QPushButton::clicked, this, &Trv2sets::browseBtnClick);
    connect(savesetBtn, &QPushButton::clicked, this, &Trv2sets::savesetBtnClick);
    connect(cancelSetBtn, &QPushButton::clicked, this, &Trv2sets::cancelSetBtnClick);
    connectDialogKeys(this, cancelSetBtn);

    centreOnScreen(this);
    shownCopy_ = workingCopy();
}

QString Trv2sets::gamePath() const {
    return pathEdit_->text();
}

int Trv2sets::autosaveMinutes() const {
    return spinEdit1_->value();
}

int Trv2sets::autosaveIntervalMs() const {
    // Clamping comes before the multiplication so that the int product cannot overflow: 10 minutes
    // give 600,000, 40,000 are cut to 35,791 and give 2,147,460,000, and -5 gives 0.
    return std::clamp(autosaveMinutes(), 0, kLongestTimerMinutes) * kMillisecondsPerMinute;
}

// Reads each value on its own, so one failure does not stop the next, unlike loadStored. It leaves
// shownCopy_ alone; FormShow takes a new copy when the dialog is next shown.
void Trv2sets::loadStoredSilently() {
    if (!store_.keyExists()) {
        return;
    }
    store_.openExisting();
    if (rv2::Result<std::string> path = store_.readText(rv2::kGamePathValue)) {
        pathEdit_->setText(QString::fromStdString(*path));
    }
    if (rv2::Result<std::string> language = store_.readText(rv2::kLanguageValue)) {
        langCombo_->setEditText(QString::fromStdString(*language));
    }
    if (rv2::Result<std::int32_t> minutes = store_.readNumber(rv2::kAutosaveValue)) {
        spinEdit1_->setValue(*minutes);
    }
    store_.end();
}

void Trv2sets::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window system restoring an already shown window.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void Trv2sets::FormShow() {
    if (store_.keyExists()) {
        store_.openExisting();
        const rv2::Status loaded = loadStored();
        store_.end();
        if (!loaded) {
            dialogs_.error(QString::fromStdString(loaded.message()));
        }
    }
    // Taken even after a failed or skipped load, so Cancel returns to exactly what the controls
    // held when the dialog opened.
    shownCopy_ = workingCopy();
}

// Stops at the first value that cannot be read and returns its error. Controls set before that
// keep the stored value: if the language fails, the path is already replaced, while language and
// minutes stay as they were. The caller must have opened the store.
rv2::Status Trv2sets::loadStored() {
    rv2::Result<std::string> path = store_.readText(rv2::kGamePathValue);
    if (!path) {
        return path.error();
    }
    pathEdit_->setText(QString::fromStdString(*path));
    rv2::Result<std::string> language = store_.readText(rv2::kLanguageValue);
    if (!language) {
        return language.error();
    }
    langCombo_->setEditText(QString::fromStdString(*language));
    rv2::Result<std::int32_t> minutes = store_.readNumber(rv2::kAutosaveValue);
    if (!minutes) {
        return minutes.error();
    }
    spinEdit1_->setValue(*minutes);
    return {};
}

void Trv2sets::closeEvent(QCloseEvent* event) {
    // Only its two buttons close it: the window system's close is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Trv2sets::browseBtnClick() {
    // Until a file has been chosen, the dialog opens on the path in the field.
    const QString start = lastChosenExe_.isEmpty() ? pathEdit_->text() : lastChosenExe_;
    const QString chosen = dialogs_.openFileName(
        this, QString(), start, QStringLiteral("Tiberian Sun game executable (SUN.EXE)"));
    // Cancel leaves the path as the user had it.
    if (chosen.isEmpty()) {
        return;
    }
    // Later dialogs open on this choice, even if the user has since edited the field or Cancel has
    // restored an older path.
    lastChosenExe_ = chosen;
    pathEdit_->setText(chosen);
}

// A failed write of the working copy leaves the dialog open with the user's entries, so saving can
// be tried again. Each way out of this method calls store_.end() once.
void Trv2sets::savesetBtnClick() {
    store_.openCreating();
    if (const rv2::Status written = writeWorkingCopy(); !written) {
        store_.end();
        dialogs_.error(QString::fromStdString(written.message()));
        return;
    }
    if (mainWindow_->isVisible()) {
        dialogs_.plain(QStringLiteral("Settings saved!"));
        close();
    } else {
        // First run, or the quit dialog open after the main window's close box.
        mainWindow_->show();
        close();
        // Only this branch writes the bar flags, both as true, through the store that is still
        // open; a save with the main window visible leaves them untouched.
        if (const rv2::Status written = writeBarFlags(); !written) {
            store_.end();
            dialogs_.error(QString::fromStdString(written.message()));
            return;
        }
    }
    store_.end();
}

// Writes path, language and minutes in that order and stops at the first failure; values written
// before it are not taken back here. Minutes go in as the number read from the field, so a text
// such as "abc" is stored as 0.
rv2::Status Trv2sets::writeWorkingCopy() {
    if (rv2::Status written = store_.writeText(rv2::kGamePathValue, gamePath().toStdString());
        !written) {
        return written;
    }
    if (rv2::Status written =
            store_.writeText(rv2::kLanguageValue, langCombo_->currentText().toStdString());
        !written) {
        return written;
    }
    return store_.writeNumber(rv2::kAutosaveValue, autosaveMinutes());
}

rv2::Status Trv2sets::writeBarFlags() {
    if (rv2::Status written = store_.writeFlag(rv2::kShortcutBarValue, true); !written) {
        return written;
    }
    return store_.writeFlag(rv2::kHintBarValue, true);
}

// Cancel needs stored settings to fall back on. With a key the controls get the copy from the last
// show and the dialog closes; without one the program is ended through terminate_ after the
// message.
void Trv2sets::cancelSetBtnClick() {
    if (store_.keyExists()) {
        restore(shownCopy_);
        close();
        return;
    }
    dialogs_.message(QStringLiteral("Settings not found. Ravelin will terminate now."),
                     QStringLiteral("Error"), Dialogs::Icon::Stop);
    terminate_();
}

// The minutes are kept as text, not as a number, so that restore brings back the field exactly:
// "007" would come back as "7" through setValue.
Trv2sets::WorkingCopy Trv2sets::workingCopy() const {
    return {pathEdit_->text(), langCombo_->currentText(), spinEdit1_->text()};
}

void Trv2sets::restore(const WorkingCopy& copy) {
    pathEdit_->setText(copy.path);
    langCombo_->setEditText(copy.language);
    spinEdit1_->setText(copy.minutes);
}
