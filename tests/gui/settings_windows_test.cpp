/*
 * Drives the numeric edit field and the two settings windows through their child widgets, as a
 * user would, and compares what they show, store and report. Qt Test runs init() before and
 * cleanup() after each test and each table row, so a row starts from an empty in-memory store, a
 * recording dialog stub and a hidden main window. A test fills the store, builds a window with one
 * of the make functions, shows it to trigger loading, acts on its controls, then checks the
 * widgets, the recorded messages and the ordered store operations. Slots ending in _data supply
 * the rows that the slot of the same name fetches by column name. One test swaps the in-memory
 * store for the file-backed one to compare bytes on disk.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>
#include <memory>

#include "close_request.h"
#include "core/settings_file.h"
#include "fake_dialogs.h"
#include "platform/system_filesystem.h"
#include "platform/xdg_settings_store.h"
#include "settings/rv2sets.h"
#include "settings/spin_edit.h"
#include "settings/viewform.h"
#include "settings_fake_store.h"

using Shown = FakeDialogs::Shown;
using Values = std::map<std::string, FakeSettingsStore::Value, std::less<>>;

// Registration lets this type be a column of a test table, for addColumn and QFETCH. The alias is
// needed because the macro takes a single argument and the commas in the map's template list would
// split it.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Qt::Key)

namespace {

constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr int kMinInt = std::numeric_limits<int>::min();

// Finds a control by object name at any depth, so controls nested in group boxes are found from
// the window itself. A missing control ends the whole test program through qFatal, which is why
// callers use the result without a null check. The type must match as well as the name.
template <class T>
T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}

// Shows the window and presses Tab from `first` on: the names of the controls
// that take the focus, in turn (a control's inner parts have Qt's own names).
QStringList tabWalk(QWidget* window, QWidget* first, int count) {
    // Keyboard focus exists only in an active window. Showing and activating are requests that the
    // window system may grant later, so the walk waits before it sets the focus.
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        // A one-entry list can't equal an expected tab order, so the caller's comparison fails and
        // prints this text as the reason.
        return {"window not active"};
    }
    first->setFocus();
    QStringList names;
    // The name is noted before Tab is pressed, so the first entry is `first` itself. A count one
    // above the number of controls also proves that the order wraps: seven entries for six
    // controls end on the control they began with.
    for (int i = 0; i < count; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QWidget* control = focused;
        // Focus may sit on an inner part of a compound control, such as the line edit within a
        // spin box. Climbing to the nearest ancestor with a name of its own reports the control
        // instead; if there is none, an empty name is recorded.
        while (control &&
               (control->objectName().isEmpty() || control->objectName().startsWith("qt_"))) {
            control = control->parentWidget();
        }
        names.append(control ? control->objectName() : QString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

// Checks the frame that both settings windows share. It must run before the window is shown, as
// the last check expects it hidden. A failed check returns from this helper only: the test is
// marked as failed, but its caller carries on.
void verifyDialogFrame(QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->font().pixelSize(), 11);
    QVERIFY(!window->isVisible());
}

}  // namespace

// The fixture for all the tests. Qt Test finds the private slots through the meta-object and runs
// them in the order declared here, so a new test needs its declaration in this section, and a
// table needs the same name plus _data. The private functions and fields below are not slots and
// are never run as tests.
class SettingsWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeNumberReading_data();
    void wholeNumberReading();
    void spinEditTyping_data();
    void spinEditTyping();
    void spinEditRefusesEnter();
    void spinEditTakesPastedTextUnfiltered();
    void spinEditStepping_data();
    void spinEditStepping();

    void editorSettingsInitialState();
    void editorSettingsShowLoads_data();
    void editorSettingsShowLoads();
    void editorSettingsShowWhileVisibleDoesNotLoad();
    void editorSettingsSave_data();
    void editorSettingsSave();
    void editorSettingsSavedMinutesShownNextTime_data();
    void editorSettingsSavedMinutesShownNextTime();
    void editorSettingsBrowse();
    void editorSettingsCancelRestoresWorkingCopy();
    void editorSettingsCancelWithKeyMissingTerminates();
    void editorSettingsLoadStoredSilently_data();
    void editorSettingsLoadStoredSilently();
    void editorSettingsAutosaveInterval_data();
    void editorSettingsAutosaveInterval();

    void viewSettingsInitialState();
    void viewSettingsShowLoads_data();
    void viewSettingsShowLoads();
    void viewSettingsSave_data();
    void viewSettingsSave();
    void viewSettingsCancelKeepsBoxes();
    void saveSettingsKeepsTheBytesOfUneditedValues();
    void dialogKeysAndCloseRequests_data();
    void dialogKeysAndCloseRequests();

private:
    Trv2sets* makeEditorSettings();
    TviewForm* makeViewSettings();

    // The windows work on this very object, not on a copy: tests change it after a window has been
    // built and read its record afterwards. It is declared before the window pointers, so it is
    // also destroyed after them.
    FakeSettingsStore store_;
    std::unique_ptr<FakeDialogs> dialogs_;
    QWidget* mainWindow_ = nullptr;
    QAction* shortcutBarItem_ = nullptr;
    QAction* hintBarItem_ = nullptr;
    // How often the editor settings window has asked for the program to end; the callback passed
    // by makeEditorSettings() counts here instead of quitting.
    int terminated_ = 0;
    std::unique_ptr<Trv2sets> editorSettings_;
    std::unique_ptr<TviewForm> viewSettings_;
};

// Rebuilds the shared state, so nothing a previous row stored, queued or recorded carries over.
// The main window is left hidden, which the editor settings take as a first run when saving; tests
// that want the ordinary case must show it themselves.
void SettingsWindowsTest::init() {
    store_ = FakeSettingsStore();
    dialogs_ = std::make_unique<FakeDialogs>();
    terminated_ = 0;
    mainWindow_ = new QWidget;
    // The action is a child of the main window, which therefore deletes it.
    shortcutBarItem_ = new QAction("Shortcut bar", mainWindow_);
    shortcutBarItem_->setCheckable(true);
    // The two items start in opposite states, checked here and unchecked for the hint bar. A load
    // that mixes them up or changes nothing can then be told from a correct one.
    shortcutBarItem_->setChecked(true);
    hintBarItem_ = new QAction("Hint bar", mainWindow_);
    hintBarItem_->setCheckable(true);
}

// Runs after failed tests too. The settings windows go first because they were given the main
// window or its actions, and deleting the main window destroys those actions with it.
void SettingsWindowsTest::cleanup() {
    editorSettings_.reset();
    viewSettings_.reset();
    delete mainWindow_;
    mainWindow_ = nullptr;
}

// Builds the window on the fixture's store and dialogs. The fixture keeps ownership: the returned
// pointer is valid until cleanup() or until a second call, which replaces the earlier window.
// Construction alone reads nothing from the store, so a test may still fill it before calling
// show().
Trv2sets* SettingsWindowsTest::makeEditorSettings() {
    editorSettings_ =
        std::make_unique<Trv2sets>(store_, *dialogs_, mainWindow_, [this] { ++terminated_; });
    return editorSettings_.get();
}

// Ownership is as for makeEditorSettings(). The two menu items are handed over because loading
// sets their check marks along with the boxes in the window.
TviewForm* SettingsWindowsTest::makeViewSettings() {
    viewSettings_ = std::make_unique<TviewForm>(store_, *dialogs_, shortcutBarItem_, hintBarItem_);
    return viewSettings_.get();
}

// SpinEdit1 -------------------------------------------------------------------

void SettingsWindowsTest::wholeNumberReading_data() {
    // A text counts as a number only if all of it is an optional single sign followed by ASCII
    // digits and the result fits in 32 bits. Anything else reads as 0, so 0 stands both for a real
    // zero and for unreadable text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("largest") << "2147483647" << kMaxInt;
    QTest::newRow("smallest") << "-2147483648" << kMinInt;
    // Out-of-range text is not clamped to the nearest limit: 2147483647 reads as itself, while one
    // more gives 0.
    QTest::newRow("one above the largest") << "2147483648" << 0;
    QTest::newRow("one below the smallest") << "-2147483649" << 0;
    QTest::newRow("far out of range") << "99999999999999999999" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lone minus") << "-" << 0;
    QTest::newRow("lone plus") << "+" << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("decimal separator") << "." << 0;
    QTest::newRow("two signs") << "--1" << 0;
    QTest::newRow("trailing sign") << "5-" << 0;
    QTest::newRow("letters") << "12a" << 0;
    QTest::newRow("space") << " 5" << 0;
    // This is the Arabic-Indic digit five. Unicode classes it as a digit, but the reading accepts
    // ASCII digits alone.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0665") << 0;
}

// Each row goes through the free function and through the widget, which must agree.
void SettingsWindowsTest::wholeNumberReading() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(readWholeNumber(text), value);
    SpinEdit spin;
    spin.setText(text);
    QCOMPARE(spin.value(), value);
    // Leaving the field keeps the text as it is.
    QFocusEvent focusOut(QEvent::FocusOut);
    // The event is delivered at once and needs no visible window. Rows such as "007" or "12a"
    // would expose a field that rewrites its text when it loses the focus, for example to "7" or
    // "0".
    QApplication::sendEvent(&spin, &focusOut);
    QCOMPARE(spin.text(), text);
}

// Typing is filtered one character at a time: digits, signs and the decimal separator of the
// field's locale get in, and the rest is dropped. Accepted characters need not form a number, so
// "+-1" stays in the field and reads as 0. A refused separator joins the digits around it: "1,5"
// typed under the English locale becomes "15" and reads as 15.
void SettingsWindowsTest::spinEditTyping_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("digits") << english << "42"
                            << "42" << 42;
    QTest::newRow("negative") << english << "-3"
                              << "-3" << -3;
    QTest::newRow("signs anywhere") << english << "+-1"
                                    << "+-1" << 0;
    QTest::newRow("decimal point") << english << "1.5"
                                   << "1.5" << 0;
    QTest::newRow("letters and spaces refused") << english << "a1 b2e"
                                                << "12" << 12;
    QTest::newRow("other locale's separator refused") << english << "1,5"
                                                      << "15" << 15;
    QTest::newRow("decimal comma") << german << "1,5"
                                   << "1,5" << 0;
    QTest::newRow("point refused with a comma locale") << german << "1.5"
                                                       << "15" << 15;
}

void SettingsWindowsTest::spinEditTyping() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, value);
    SpinEdit spin;
    spin.setLocale(locale);
    // Starts from an empty field, so that the comparison sees only what the key presses put there.
    spin.setText(QString());
    QTest::keyClicks(&spin, typed);
    QCOMPARE(spin.text(), text);
    QCOMPARE(spin.value(), value);
    // Control keys still edit.
    QTest::keyClick(&spin, Qt::Key_Backspace);
    // One character must be gone, for example "15" becomes "1". This shows that the filter lets
    // through keys that edit rather than insert.
    QCOMPARE(spin.text(), text.chopped(1));
}

// Return and the keypad's Enter are different key codes, so both are pressed. A standard spin box
// answers either with editingFinished; here the signal must stay silent and the text unchanged.
void SettingsWindowsTest::spinEditRefusesEnter() {
    SpinEdit spin;
    spin.setText("12");
    QSignalSpy finished(&spin, &QAbstractSpinBox::editingFinished);
    QTest::keyClick(&spin, Qt::Key_Return);
    QTest::keyClick(&spin, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(spin.text(), QString("12"));
}

void SettingsWindowsTest::spinEditTakesPastedTextUnfiltered() {
    SpinEdit spin;
    spin.setText(QString());
    // Pasting bypasses the filter for typed keys: typing the same text would leave just "1", but
    // pasted it stays whole and reads as 0. The reading must therefore cope with any text, not
    // merely with what can be typed.
    QApplication::clipboard()->setText("ab 1");
    QTest::keySequence(&spin, QKeySequence::Paste);
    QCOMPARE(spin.text(), QString("ab 1"));
    QCOMPARE(spin.value(), 0);
}

// A step reads the text as a whole number, adds or subtracts 1 and writes the result back in plain
// form. Unreadable text counts as 0, so "abc" goes to 1 or -1 and "1.5" goes up to 1, not 2.5.
// "+007" reads as 7 and becomes "8".
void SettingsWindowsTest::spinEditStepping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("stepped");
    QTest::newRow("up") << "5" << Qt::Key_Up << "6";
    QTest::newRow("down") << "5" << Qt::Key_Down << "4";
    QTest::newRow("down below zero") << "0" << Qt::Key_Down << "-1";
    QTest::newRow("up from negative") << "-1" << Qt::Key_Up << "0";
    QTest::newRow("unreadable up") << "abc" << Qt::Key_Up << "1";
    QTest::newRow("unreadable down") << "abc" << Qt::Key_Down << "-1";
    QTest::newRow("decimal up") << "1.5" << Qt::Key_Up << "1";
    QTest::newRow("normalises the text") << "+007" << Qt::Key_Up << "8";
    // At either limit the step has no effect; it neither wraps round to the other end nor falls
    // back to 0.
    QTest::newRow("stops at the largest") << "2147483647" << Qt::Key_Up << "2147483647";
    QTest::newRow("stops at the smallest") << "-2147483648" << Qt::Key_Down << "-2147483648";
    QTest::newRow("down from the largest") << "2147483647" << Qt::Key_Down << "2147483646";
}

void SettingsWindowsTest::spinEditStepping() {
    QFETCH(QString, text);
    QFETCH(Qt::Key, key);
    QFETCH(QString, stepped);
    SpinEdit spin;
    spin.setText(text);
    QTest::keyClick(&spin, key);
    QCOMPARE(spin.text(), stepped);
    // The arrow buttons step the same way.
    spin.setText(text);
    key == Qt::Key_Up ? spin.stepUp() : spin.stepDown();
    QCOMPARE(spin.text(), stepped);
}

// Editor settings -------------------------------------------------------------

void SettingsWindowsTest::editorSettingsInitialState() {
    Trv2sets* window = makeEditorSettings();
    QCOMPARE(window->objectName(), QString("rv2sets"));
    QCOMPARE(window->windowTitle(), QString("Editor Settings"));
    verifyDialogFrame(window);
    QCOMPARE(window->size(), QSize(349, 272));

    // One expected control: its object name, its place relative to its parent and its text.
    struct Placed {
        const char* name;
        QRect geometry;
        QString caption;
    };
    // The boxes stack without gaps: 0 + 81 = 81, 81 + 64 = 145, and 145 + 88 = 233, just above the
    // buttons at 240. Across, 4 + 341 + 4 gives the window's width of 349.
    const Placed groups[] = {
        // Docked to the full width, with a margin between frame and window edge.
        {"GroupBox1", QRect(4, 0, 341, 81), "Tiberian Sun folder location"},
        {"GroupBox2", QRect(4, 81, 341, 64), "Language"},
        {"GroupBox3", QRect(4, 145, 341, 88), "Project settings"},
    };
    for (const Placed& group : groups) {
        QGroupBox* box = child<QGroupBox>(window, group.name);
        QCOMPARE(box->geometry(), group.geometry);
        QCOMPARE(box->title(), group.caption);
    }
    const Placed buttons[] = {
        {"browseBtn", QRect(280, 40, 59, 21), "Browse"},
        {"savesetBtn", QRect(240, 240, 99, 25), "Save settings"},
        {"cancelSetBtn", QRect(128, 240, 99, 25), "Cancel"},
    };
    for (const Placed& button : buttons) {
        QPushButton* push = child<QPushButton>(window, button.name);
        QCOMPARE(push->geometry(), button.geometry);
        QCOMPARE(push->text(), button.caption);
    }
    // Only the top left corner of these rectangles is compared, so their zero sizes are
    // placeholders and say nothing about how large a label is.
    const Placed labels[] = {
        {"Label1", QRect(8, 24, 0, 0), "Path to SUN.EXE file:"},
        {"Label2", QRect(8, 32, 0, 0), "Auto-save project every:"},
        {"Label3", QRect(232, 32, 0, 0), "minutes"},
        {"Label4", QRect(8, 64, 0, 0), "To disable auto-save enter 0 in the field above."},
    };
    for (const Placed& label : labels) {
        QLabel* text = child<QLabel>(window, label.name);
        QCOMPARE(text->pos(), label.geometry.topLeft());
        QCOMPARE(text->text(), label.caption);
    }
    // Positions are relative to the parent, so the same coordinates in another group box would
    // pass the loop above. Checking the parents settles where these labels really are.
    QCOMPARE(child<QLabel>(window, "Label1")->parentWidget()->objectName(), QString("GroupBox1"));
    QCOMPARE(child<QLabel>(window, "Label4")->parentWidget()->objectName(), QString("GroupBox3"));

    QLineEdit* pathEdit = child<QLineEdit>(window, "pathEdit");
    QCOMPARE(pathEdit->geometry(), QRect(8, 40, 265, 21));
    QVERIFY(pathEdit->text().isEmpty());
    QComboBox* langCombo = child<QComboBox>(window, "langCombo");
    QCOMPARE(langCombo->geometry(), QRect(8, 24, 329, 21));
    QVERIFY(langCombo->isEditable());
    QCOMPARE(langCombo->count(), 1);
    QCOMPARE(langCombo->itemText(0), QString("English"));
    QCOMPARE(langCombo->currentText(), QString("English"));
    SpinEdit* spin = child<SpinEdit>(window, "SpinEdit1");
    QCOMPARE(spin->geometry(), QRect(144, 24, 81, 22));
    QCOMPARE(spin->parentWidget()->objectName(), QString("GroupBox3"));
    QCOMPARE(spin->text(), QString("0"));

    const QStringList tabOrder = {"pathEdit",   "browseBtn",    "langCombo", "SpinEdit1",
                                  "savesetBtn", "cancelSetBtn", "pathEdit"};
    QCOMPARE(window->gamePath(), QString());
    QCOMPARE(window->autosaveMinutes(), 0);
    // Must come before tabWalk(), which shows the window and so makes it query the store.
    QVERIFY(store_.operations.isEmpty());
    QCOMPARE(tabWalk(window, pathEdit, 7), tabOrder);
}

// Before each row is shown the fields hold "typed", "Typed" and "7". Those values in the expected
// columns mean that loading left the field alone.
void SettingsWindowsTest::editorSettingsShowLoads_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("operations");
    // The full load in its fixed order. The closing "end" is expected even when the last read
    // fails, so the key is released on errors too.
    const QStringList allReads = {"keyExists",     "openExisting",        "readText TSExe",
                                  "readText Lang", "readNumber autosave", "end"};
    QTest::newRow("all values") << true
                                << Values{{"TSExe", "C:\\Games\\TS\\SUN.EXE"},
                                          {"Lang", "Deutsch"},
                                          {"autosave", -3}}
                                << "C:\\Games\\TS\\SUN.EXE"
                                << "Deutsch"
                                << "-3" << QStringList() << allReads;
    // A missing key is no error: the window asks whether it exists, opens nothing, reports nothing
    // and keeps the fields as they are.
    QTest::newRow("key missing: nothing changes")
        << false << Values{} << "typed"
        << "Typed"
        << "7" << QStringList() << QStringList{"keyExists"};
    // Missing values are treated differently by type. An absent text reads as an empty string and
    // clears its field, whereas an absent number is an error, which is reported and leaves "7" in
    // place.
    QTest::newRow("empty key: texts empty, minutes missing")
        << true << Values{} << ""
        << ""
        << "7" << QStringList{"Failed to get data for 'autosave'"} << allReads;
    // The first error ends the load. The language and minutes stored here are perfectly readable,
    // yet they are never asked for and their fields stay as typed.
    QTest::newRow("path stored as a number stops at once")
        << true << Values{{"TSExe", 5}, {"Lang", "Deutsch"}, {"autosave", 9}} << "typed"
        << "Typed"
        << "7" << QStringList{"Invalid data type for 'TSExe'"}
        << QStringList{"keyExists", "openExisting", "readText TSExe", "end"};
    // The message depends on the length of the stored text. "5" takes 1 + 1 = 2 bytes with its
    // zero byte, which fits in the 4 bytes of a number, so the type is blamed. The 11 characters
    // of the next row need 12 bytes, so getting the data is what fails.
    QTest::newRow("minutes stored as a short text")
        << true << Values{{"TSExe", "p"}, {"Lang", "l"}, {"autosave", "5"}} << "p"
        << "l"
        << "7" << QStringList{"Invalid data type for 'autosave'"} << allReads;
    QTest::newRow("minutes stored as a long text")
        << true << Values{{"TSExe", "p"}, {"Lang", "l"}, {"autosave", "12345678901"}} << "p"
        << "l"
        << "7" << QStringList{"Failed to get data for 'autosave'"} << allReads;
}

void SettingsWindowsTest::editorSettingsShowLoads() {
    QFETCH(bool, exists);
    QFETCH(Values, values);
    QFETCH(QString, path);
    QFETCH(QString, language);
    QFETCH(QString, minutes);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, operations);
    store_.exists = exists;
    store_.values = values;
    Trv2sets* window = makeEditorSettings();
    // These values differ from all the stored ones, so a field that was loaded can be told from
    // one that was skipped.
    child<QLineEdit>(window, "pathEdit")->setText("typed");
    child<QComboBox>(window, "langCombo")->setEditText("Typed");
    child<SpinEdit>(window, "SpinEdit1")->setText("7");

    window->show();

    QVERIFY(window->isVisible());
    QCOMPARE(child<QLineEdit>(window, "pathEdit")->text(), path);
    QCOMPARE(child<QComboBox>(window, "langCombo")->currentText(), language);
    QCOMPARE(child<SpinEdit>(window, "SpinEdit1")->text(), minutes);
    // The sizes are compared first, so the loop below can index the recorded messages without
    // running past their end.
    QCOMPARE(dialogs_->shown.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QCOMPARE(dialogs_->shown[i].text, messages[i]);
        QCOMPARE(dialogs_->shown[i].caption, QString());
        QCOMPARE(dialogs_->shown[i].icon, Dialogs::Icon::Stop);
    }
    QCOMPARE(store_.operations, operations);
}

void SettingsWindowsTest::editorSettingsShowWhileVisibleDoesNotLoad() {
    store_.exists = true;
    store_.values = {{"TSExe", "stored"}, {"Lang", "English"}, {"autosave", 1}};
    Trv2sets* window = makeEditorSettings();
    window->show();
    child<QLineEdit>(window, "pathEdit")->setText("edited");
    // Drops the record of the first load, so that the emptiness check below covers the second
    // show() alone.
    store_.takeOperations();

    window->show();
    QVERIFY(store_.operations.isEmpty());
    QCOMPARE(window->gamePath(), QString("edited"));

    // Hidden and shown again, it loads afresh.
    window->hide();
    window->show();
    QCOMPARE(window->gamePath(), QString("stored"));
}

void SettingsWindowsTest::editorSettingsSave_data() {
    QTest::addColumn<bool>("mainVisible");
    QTest::addColumn<bool>("writesFail");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("mainShown");
    QTest::addColumn<QStringList>("operations");
    // A save opens the key, creating it if need be, then writes path, language and minutes in this
    // order. The language is the combo box's initial text, as the test never changes it.
    const QStringList writes = {"openCreating", "writeText TSExe=C:\\TS\\SUN.EXE",
                                "writeText Lang=English", "writeNumber autosave=5"};
    QTest::newRow("main window visible") << true << false << QStringList{"Settings saved!"} << true
                                         << true << writes + QStringList{"end"};
    // With no main window on screen, the save also writes both toolbar flags as 1, skips the
    // message and shows the main window. The flags are defaults, not the state of the menu items:
    // the hint bar's item is unchecked in this fixture.
    QTest::newRow("main window hidden, as on a first run")
        << false << false << QStringList() << true << true
        << writes + QStringList{"writeNumber shortcutBar=1", "writeNumber hintBar=1", "end"};
    // The first failed write stops the save, but the key is still ended. The settings window stays
    // open and the main window stays hidden, so the user can try again. The refused write appears
    // in the list because the store records an operation before carrying it out.
    QTest::newRow("key can be neither opened nor created")
        << false << true << QStringList{"Failed to set data for 'TSExe'"} << false << false
        << QStringList{"openCreating", "writeText TSExe=C:\\TS\\SUN.EXE", "end"};
    QTest::newRow("failure with the main window visible")
        << true << true << QStringList{"Failed to set data for 'TSExe'"} << false << true
        << QStringList{"openCreating", "writeText TSExe=C:\\TS\\SUN.EXE", "end"};
}

void SettingsWindowsTest::editorSettingsSave() {
    QFETCH(bool, mainVisible);
    QFETCH(bool, writesFail);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(bool, mainShown);
    QFETCH(QStringList, operations);
    mainWindow_->setVisible(mainVisible);
    store_.writesFail = writesFail;
    Trv2sets* window = makeEditorSettings();
    window->show();
    child<QLineEdit>(window, "pathEdit")->setText("C:\\TS\\SUN.EXE");
    child<SpinEdit>(window, "SpinEdit1")->setText("5");
    bool visibleDuringMessage = false;
    // Samples the window while the message is up. The message has to appear before the window
    // closes, and the final state alone could not show that order.
    dialogs_->onShow = [&] { visibleDuringMessage = window->isVisible(); };
    // Showing the window has already recorded a "keyExists"; it is dropped so that the list holds
    // the save alone.
    store_.takeOperations();

    child<QPushButton>(window, "savesetBtn")->click();

    QCOMPARE(dialogs_->shown.size(), messages.size());
    if (!messages.isEmpty()) {
        const Shown& shown = dialogs_->shown.first();
        QCOMPARE(shown.text, messages.first());
        QCOMPARE(shown.caption, QString());
        QCOMPARE(shown.icon, writesFail ? Dialogs::Icon::Stop : Dialogs::Icon::None);
        QVERIFY(visibleDuringMessage);
    }
    QCOMPARE(window->isVisible(), !closed);
    QCOMPARE(mainWindow_->isVisible(), mainShown);
    QCOMPARE(store_.operations, operations);
    QCOMPARE(store_.exists, !writesFail);
}

// The number is stored as it was read from the text. Negative values and those too long for the
// timer are kept unchanged; limiting happens only when the interval is computed.
void SettingsWindowsTest::editorSettingsSavedMinutesShownNextTime_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("above the timer's limit") << "35792" << 35792;
    QTest::newRow("largest") << "2147483647" << kMaxInt;
}

void SettingsWindowsTest::editorSettingsSavedMinutesShownNextTime() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    mainWindow_->show();
    Trv2sets* window = makeEditorSettings();
    window->show();
    child<SpinEdit>(window, "SpinEdit1")->setText(typed);
    child<QLineEdit>(window, "pathEdit")->clear();
    child<QPushButton>(window, "savesetBtn")->click();
    QVERIFY(!window->isVisible());
    // Both the lookup and std::get throw if the value is missing or has the other type, so this
    // also proves that minutes are stored as a number. The cleared path below is stored as an
    // empty text rather than left out.
    QCOMPARE(std::get<std::int32_t>(store_.values.at("autosave")), stored);
    QCOMPARE(std::get<std::string>(store_.values.at("TSExe")), std::string());

    // Puts a different number in the hidden window, so that the text seen after show() must have
    // come from the store.
    child<SpinEdit>(window, "SpinEdit1")->setText("99");
    window->show();
    QCOMPARE(child<SpinEdit>(window, "SpinEdit1")->text(), QString::number(stored));
    QCOMPARE(window->autosaveMinutes(), stored);
}

// The dialog stub answers from a queue of file names, and an empty queue acts as a cancelled
// dialog, which must leave the field untouched.
void SettingsWindowsTest::editorSettingsBrowse() {
    Trv2sets* window = makeEditorSettings();
    window->show();
    QLineEdit* pathEdit = child<QLineEdit>(window, "pathEdit");
    QPushButton* browseBtn = child<QPushButton>(window, "browseBtn");
    pathEdit->setText("typed by hand");

    browseBtn->click();  // cancelled
    QCOMPARE(pathEdit->text(), QString("typed by hand"));

    dialogs_->fileNames.enqueue("/games/ts/SUN.EXE");
    browseBtn->click();
    QCOMPARE(pathEdit->text(), QString("/games/ts/SUN.EXE"));

    pathEdit->setText("edited again");
    browseBtn->click();  // cancelled
    QCOMPARE(pathEdit->text(), QString("edited again"));

    const QString filter = "Tiberian Sun game executable (SUN.EXE)";
    // The third dialog opens on the file chosen in the second, although the field reads "edited
    // again" by then: once a file has been chosen, it takes precedence over the field as the
    // starting place.
    QCOMPARE(dialogs_->fileFilters, (QStringList{filter, filter, filter}));
    // Until a file is chosen, the dialog opens on the path in the field.
    QCOMPARE(dialogs_->fileStarts,
             (QStringList{"typed by hand", "typed by hand", "/games/ts/SUN.EXE"}));
    QVERIFY(dialogs_->shown.isEmpty());
    // The single operation comes from show(); browsing does not touch the store.
    QVERIFY(store_.operations == QStringList{"keyExists"});
}

// Changes all three fields, one of them through the file dialog, and expects Cancel to bring back
// what was loaded.
void SettingsWindowsTest::editorSettingsCancelRestoresWorkingCopy() {
    store_.exists = true;
    store_.values = {{"TSExe", "/games/ts/SUN.EXE"}, {"Lang", "English"}, {"autosave", 10}};
    Trv2sets* window = makeEditorSettings();
    window->show();
    child<QLineEdit>(window, "pathEdit")->setText("/elsewhere/SUN.EXE");
    child<QComboBox>(window, "langCombo")->setEditText("Klingon");
    child<SpinEdit>(window, "SpinEdit1")->setText("1.5");
    dialogs_->fileNames.enqueue("/browsed/SUN.EXE");
    child<QPushButton>(window, "browseBtn")->click();
    // Edits are in effect at once for the other commands, saved or not.
    QCOMPARE(window->gamePath(), QString("/browsed/SUN.EXE"));
    // The field holds "1.5", which is no whole number, so the minutes in effect are 0 rather than
    // the loaded 10.
    QCOMPARE(window->autosaveMinutes(), 0);
    store_.takeOperations();

    child<QPushButton>(window, "cancelSetBtn")->click();

    QVERIFY(!window->isVisible());
    QCOMPARE(window->gamePath(), QString("/games/ts/SUN.EXE"));
    QCOMPARE(child<QComboBox>(window, "langCombo")->currentText(), QString("English"));
    QCOMPARE(child<SpinEdit>(window, "SpinEdit1")->text(), QString("10"));
    QCOMPARE(window->autosaveMinutes(), 10);
    // Cancel asks only whether the key exists and reads no value, so the restored fields come from
    // the copy the window kept when it loaded.
    QCOMPARE(store_.operations, QStringList{"keyExists"});
    QVERIFY(dialogs_->shown.isEmpty());
    QCOMPARE(terminated_, 0);
}

// The store starts without a key, as on a first run. Cancelling then leaves no settings to work
// with, so an error is shown and the program is asked to end.
void SettingsWindowsTest::editorSettingsCancelWithKeyMissingTerminates() {
    Trv2sets* window = makeEditorSettings();
    window->show();
    // Starts at -1 so that a message that never appeared can't pass for one shown before
    // termination, which gives 0. The count must be 0 during the message and 1 after it.
    int terminatedDuringMessage = -1;
    bool visibleDuringMessage = false;
    dialogs_->onShow = [&] {
        terminatedDuringMessage = terminated_;
        visibleDuringMessage = window->isVisible();
    };

    child<QPushButton>(window, "cancelSetBtn")->click();

    QCOMPARE(dialogs_->shown.size(), 1);
    QCOMPARE(dialogs_->shown[0].text, QString("Settings not found. Ravelin will terminate now."));
    QCOMPARE(dialogs_->shown[0].caption, QString("Error"));
    QCOMPARE(dialogs_->shown[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(terminatedDuringMessage, 0);
    QVERIFY(visibleDuringMessage);
    QCOMPARE(terminated_, 1);
    QCOMPARE(store_.exists, false);
}

// Unlike loading on show, each value here stands alone: one that can't be read is skipped without
// a message and the rest are still applied. Skipped fields keep the new window's state, which is
// an empty path, "English" and 0 minutes.
void SettingsWindowsTest::editorSettingsLoadStoredSilently_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("minutes");
    QTest::newRow("all values") << true
                                << Values{{"TSExe", "/ts/SUN.EXE"},
                                          {"Lang", "English"},
                                          {"autosave", 5}}
                                << "/ts/SUN.EXE"
                                << "English" << 5;
    // The path is present in the map but must not be used, because the existence flag decides
    // whether there is anything to read.
    QTest::newRow("key missing") << false << Values{{"TSExe", "/ts/SUN.EXE"}} << ""
                                 << "English" << 0;
    QTest::newRow("unreadable values are skipped")
        << true << Values{{"TSExe", 1}, {"Lang", "Deutsch"}, {"autosave", "x"}} << ""
        << "Deutsch" << 0;
    QTest::newRow("only the minutes readable")
        << true << Values{{"TSExe", 1}, {"Lang", 2}, {"autosave", -3}} << ""
        << "English" << -3;
}

void SettingsWindowsTest::editorSettingsLoadStoredSilently() {
    QFETCH(bool, exists);
    QFETCH(Values, values);
    QFETCH(QString, path);
    QFETCH(QString, language);
    QFETCH(int, minutes);
    store_.exists = exists;
    store_.values = values;
    Trv2sets* window = makeEditorSettings();

    window->loadStoredSilently();

    QVERIFY(!window->isVisible());
    QCOMPARE(window->gamePath(), path);
    QCOMPARE(child<QComboBox>(window, "langCombo")->currentText(), language);
    QCOMPARE(window->autosaveMinutes(), minutes);
    QVERIFY(dialogs_->shown.isEmpty());
    // The key must be released even after failed reads; if it is missing, it is never opened and
    // the existence check stays the last operation.
    QCOMPARE(store_.operations.last(), exists ? QString("end") : QString("keyExists"));
}

// The interval is minutes times 60000 in a 32-bit int, and 0 means no auto-save. 5 gives 300000.
// 35791 gives 2147460000, still below 2147483647, but 35792 would give 2147520000, so larger
// values are held at the result for 35791. Zero and negative minutes give 0.
void SettingsWindowsTest::editorSettingsAutosaveInterval_data() {
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("interval");
    QTest::newRow("five minutes") << "5" << 300000;
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("smallest") << "-2147483648" << 0;
    QTest::newRow("longest that fits") << "35791" << 2147460000;
    QTest::newRow("one more") << "35792" << 2147460000;
    QTest::newRow("largest") << "2147483647" << 2147460000;
}

void SettingsWindowsTest::editorSettingsAutosaveInterval() {
    QFETCH(QString, minutes);
    QFETCH(int, interval);
    Trv2sets* window = makeEditorSettings();
    child<SpinEdit>(window, "SpinEdit1")->setText(minutes);
    QCOMPARE(window->autosaveIntervalMs(), interval);
    // The limit applies to the interval alone; the minutes are still reported as typed.
    QCOMPARE(window->autosaveMinutes(), readWholeNumber(minutes));
}

// View settings ---------------------------------------------------------------

void SettingsWindowsTest::viewSettingsInitialState() {
    TviewForm* window = makeViewSettings();
    QCOMPARE(window->objectName(), QString("viewForm"));
    QCOMPARE(window->windowTitle(), QString("View settings"));
    verifyDialogFrame(window);
    QCOMPARE(window->size(), QSize(242, 121));
    QGroupBox* group = child<QGroupBox>(window, "GroupBox1");
    // The margins match those of the other window: 4 + 234 + 4 = 242, the full width.
    QCOMPARE(group->geometry(), QRect(4, 0, 234, 81));
    QCOMPARE(group->title(), QString("Visible toolbars"));
    QCheckBox* shortCheck = child<QCheckBox>(window, "shortCheck");
    QCOMPARE(shortCheck->geometry(), QRect(16, 24, 201, 17));
    QCOMPARE(shortCheck->text(), QString("Shortcut bar"));
    QVERIFY(!shortCheck->isChecked());
    QCheckBox* hintCheck = child<QCheckBox>(window, "hintCheck");
    QCOMPARE(hintCheck->geometry(), QRect(16, 48, 201, 17));
    QCOMPARE(hintCheck->text(), QString("Hint bar"));
    QVERIFY(!hintCheck->isChecked());
    QPushButton* button1 = child<QPushButton>(window, "Button1");
    QCOMPARE(button1->geometry(), QRect(128, 88, 107, 25));
    QCOMPARE(button1->text(), QString("Save view settings"));
    QPushButton* button2 = child<QPushButton>(window, "Button2");
    QCOMPARE(button2->geometry(), QRect(6, 88, 107, 25));
    QCOMPARE(button2->text(), QString("Cancel"));
    QVERIFY(store_.operations.isEmpty());
    // Five steps over four controls, so the last entry shows the order returning to the first box.
    QCOMPARE(tabWalk(window, shortCheck, 5),
             (QStringList{"shortCheck", "hintCheck", "Button1", "Button2", "shortCheck"}));
}

void SettingsWindowsTest::viewSettingsShowLoads_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<Values>("values");
    QTest::addColumn<bool>("shortcutBar");
    QTest::addColumn<bool>("hintBar");
    QTest::addColumn<QStringList>("messages");
    // Before showing: boxes clear, "Shortcut bar" checked, "Hint bar" not.
    QTest::newRow("both flags") << true << Values{{"shortcutBar", 0}, {"hintBar", 1}} << false
                                << true << QStringList();
    // Any number other than 0 counts as set, not just the 1 that saving writes.
    QTest::newRow("a flag of 2 reads as true")
        << true << Values{{"shortcutBar", 2}, {"hintBar", 2}} << true << true << QStringList();
    QTest::newRow("key missing: nothing changes")
        << false << Values{{"shortcutBar", 0}, {"hintBar", 1}} << true << false << QStringList();
    // The shortcut bar is read first and its failure ends the load, so the stored hint bar flag of
    // 1 is never applied.
    QTest::newRow("shortcutBar never written")
        << true << Values{{"hintBar", 1}} << true << false
        << QStringList{"Failed to get data for 'shortcutBar'"};
    // What was read before the error stays in effect: the shortcut bar is switched off although
    // the load as a whole fails.
    QTest::newRow("hintBar never written: set up to it")
        << true << Values{{"shortcutBar", 0}} << false << false
        << QStringList{"Failed to get data for 'hintBar'"};
    QTest::newRow("flag stored as text")
        << true << Values{{"shortcutBar", "1"}, {"hintBar", 1}} << true << false
        << QStringList{"Invalid data type for 'shortcutBar'"};
}

void SettingsWindowsTest::viewSettingsShowLoads() {
    QFETCH(bool, exists);
    QFETCH(Values, values);
    QFETCH(bool, shortcutBar);
    QFETCH(bool, hintBar);
    QFETCH(QStringList, messages);
    store_.exists = exists;
    store_.values = values;
    TviewForm* window = makeViewSettings();
    // Makes the box agree with its menu item, which init() checks. One expected value can then
    // serve for both, even in the rows where nothing is loaded.
    child<QCheckBox>(window, "shortCheck")->setChecked(true);
    // A QAction emits triggered when it is activated, for example by a click, but not when
    // setChecked() changes its mark. Counting the signal tells the two ways apart.
    QSignalSpy shortcutTriggered(shortcutBarItem_, &QAction::triggered);
    QSignalSpy hintTriggered(hintBarItem_, &QAction::triggered);

    window->show();

    QVERIFY(window->isVisible());
    QCOMPARE(child<QCheckBox>(window, "shortCheck")->isChecked(), shortcutBar);
    QCOMPARE(shortcutBarItem_->isChecked(), shortcutBar);
    QCOMPARE(child<QCheckBox>(window, "hintCheck")->isChecked(), hintBar);
    QCOMPARE(hintBarItem_->isChecked(), hintBar);
    // The toggles' handlers are not run: no bar is shown or hidden.
    QCOMPARE(shortcutTriggered.count(), 0);
    QCOMPARE(hintTriggered.count(), 0);
    QCOMPARE(dialogs_->shown.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QCOMPARE(dialogs_->shown[i].text, messages[i]);
        QCOMPARE(dialogs_->shown[i].icon, Dialogs::Icon::Stop);
    }
    if (exists) {
        QCOMPARE(store_.operations.last(), QString("end"));
    } else {
        QCOMPARE(store_.operations, QStringList{"keyExists"});
    }
}

void SettingsWindowsTest::viewSettingsSave_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("shortChecked");
    QTest::addColumn<bool>("hintChecked");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("both clear") << true << false << false
                                << QStringList{"openExisting", "writeNumber shortcutBar=0",
                                               "writeNumber hintBar=0", "end"}
                                << QStringList();
    QTest::newRow("both checked") << true << true << true
                                  << QStringList{"openExisting", "writeNumber shortcutBar=1",
                                                 "writeNumber hintBar=1", "end"}
                                  << QStringList();
    // Saving here opens an existing key and never creates one, unlike the editor settings. The
    // first write therefore fails, the second is not attempted, the key is still ended and the
    // window stays open with the message.
    QTest::newRow("key missing") << false << true << false
                                 << QStringList{"openExisting", "writeNumber shortcutBar=1", "end"}
                                 << QStringList{"Failed to set data for 'shortcutBar'"};
}

void SettingsWindowsTest::viewSettingsSave() {
    QFETCH(bool, exists);
    QFETCH(bool, shortChecked);
    QFETCH(bool, hintChecked);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, messages);
    TviewForm* window = makeViewSettings();
    window->show();
    // Set after show() on purpose: with an existing but empty key, showing would report the
    // missing shortcutBar flag and add a message to the ones being counted.
    store_.exists = exists;
    store_.takeOperations();
    child<QCheckBox>(window, "shortCheck")->setChecked(shortChecked);
    child<QCheckBox>(window, "hintCheck")->setChecked(hintChecked);

    child<QPushButton>(window, "Button1")->click();

    QCOMPARE(store_.operations, operations);
    QCOMPARE(dialogs_->shown.size(), messages.size());
    if (!messages.isEmpty()) {
        QCOMPARE(dialogs_->shown[0].text, messages[0]);
        QCOMPARE(dialogs_->shown[0].icon, Dialogs::Icon::Stop);
    }
    QCOMPARE(window->isVisible(), !messages.isEmpty());
    // With no key, the failed save must not leave a value behind.
    QVERIFY(exists || store_.values.empty());
    // The pop-up check marks stay as they were.
    QVERIFY(shortcutBarItem_->isChecked());
    QVERIFY(!hintBarItem_->isChecked());
}

void SettingsWindowsTest::viewSettingsCancelKeepsBoxes() {
    // Cancel here merely hides the window. The boxes keep their unsaved state and the store is not
    // consulted, in contrast to the editor settings, which restore what they loaded.
    TviewForm* window = makeViewSettings();
    window->show();
    child<QCheckBox>(window, "hintCheck")->setChecked(true);
    store_.takeOperations();

    child<QPushButton>(window, "Button2")->click();

    QVERIFY(!window->isVisible());
    QVERIFY(store_.operations.isEmpty());
    window->show();  // the key is missing, so nothing sets the boxes again
    QVERIFY(child<QCheckBox>(window, "hintCheck")->isChecked());
}

// A Windows-1252 byte in "Lang" came back as the bytes of U+FFFD.
void SettingsWindowsTest::saveSettingsKeepsTheBytesOfUneditedValues() {
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkdir("Ravelin2"));
    const QString path = config.filePath("Ravelin2/settings.reg");
    // The bytes E9 and E7 are accented letters in Windows-1252 and, placed like this, not valid
    // UTF-8. The "a" after E7 is written as \x61 because a plain "a" is a hex digit and would be
    // taken into the escape before it.
    const QByteArray before =
        QByteArray(rv2::kSettingsFileHeader.data()) +
        "\"TSExe\"=\"/jeux/\xE9t\xE9/SUN.EXE\"\r\n\"Lang\"=\"Fran\xE7\x61is\"\r\n"
        "\"autosave\"=dword:00000005\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    // Closing flushes the bytes to disk before the store reads the file by its path.
    file.close();
    rv2::XdgSettingsStore store(rv2::systemFileSystem(), config.path().toStdString());
    // With a hidden main window the save would add the two toolbar flags, and the file could no
    // longer equal its earlier content.
    mainWindow_->show();
    // Built directly because makeEditorSettings() ties the window to the in-memory store. Being
    // declared after the file-backed store, it is destroyed before it.
    Trv2sets window(store, *dialogs_, mainWindow_, [] {});
    window.show();
    // The window shows decoded text: the single byte E9 in the file appears as the letter whose
    // UTF-8 form is C3 A9.
    QCOMPARE(window.gamePath(), QString::fromUtf8("/jeux/\xC3\xA9t\xC3\xA9/SUN.EXE"));
    QCOMPARE(child<QComboBox>(&window, "langCombo")->currentText(),
             QString::fromUtf8("Fran\xC3\xA7\x61is"));

    child<QPushButton>(&window, "savesetBtn")->click();

    QCOMPARE(dialogs_->shown.size(), 1);
    QCOMPARE(dialogs_->shown[0].text, QString("Settings saved!"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file must match byte for byte, so header, order, line ends and the single-byte
    // letters all survive a save in which nothing was edited.
    QCOMPARE(file.readAll(), before);
}

// Both dialogs ---------------------------------------------------------------

void SettingsWindowsTest::dialogKeysAndCloseRequests_data() {
    // One flag picks the window, so the same steps run against both.
    QTest::addColumn<bool>("view");
    QTest::newRow("Editor settings") << false;
    QTest::newRow("View settings") << true;
}

void SettingsWindowsTest::dialogKeysAndCloseRequests() {
    QFETCH(bool, view);
    store_.exists = true;
    // Holds the values of both windows, so either one loads without an error message. The existing
    // key also keeps Cancel in the editor settings from asking the program to end.
    store_.values = {{"TSExe", "/games/ts/SUN.EXE"},
                     {"Lang", "English"},
                     {"autosave", 0},
                     {"shortcutBar", 1},
                     {"hintBar", 0}};
    mainWindow_->show();
    // The cast gives both branches of the conditional a common type, since neither window class
    // converts to the other.
    QWidget* window = view ? static_cast<QWidget*>(makeViewSettings()) : makeEditorSettings();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // The window system's close, as the frame's close box or Alt+F4 send it, is
    // refused: on a first run it would leave the program with no window.
    QVERIFY(!requestCloseAsTheWindowSystem(window));
    QVERIFY(window->isVisible());

    // Escape is Cancel, wherever the focus is.
    child<QPushButton>(window, view ? "Button1" : "savesetBtn")->setFocus();
    // The focus is on the save button, so this also shows that Escape cancels instead of pressing
    // the button that has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(dialogs_->shown.isEmpty());

    // Enter presses the focused button.
    window->show();
    // Hiding the window gave up its activation, so it has to be activated and waited for again
    // before keys are sent.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QPushButton* save = child<QPushButton>(window, view ? "Button1" : "savesetBtn");
    save->setFocus();
    // Forgets the loads so far, leaving the operations of the coming save to be searched.
    store_.operations.clear();
    QTest::keyClick(save, Qt::Key_Return);
    QVERIFY(!window->isVisible());
    const QString written = view ? "writeNumber shortcutBar=" : "writeText TSExe=";
    // Looks for the first value each window writes, by its prefix only. That proves Enter pressed
    // the save button, since a window closed by Cancel would be hidden as well but would have
    // written nothing.
    QVERIFY(std::any_of(store_.operations.begin(), store_.operations.end(),
                        [&](const QString& operation) { return operation.startsWith(written); }));
}

// Supplies a main() that creates the QApplication which widgets, focus and clipboard depend on.
// The moc include after it is needed because a class with Q_OBJECT is defined in this source file
// rather than in a header.
QTEST_MAIN(SettingsWindowsTest)
#include "settings_windows_test.moc"
