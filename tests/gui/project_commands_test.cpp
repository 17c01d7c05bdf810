/*
 * Drives the project commands (new, accept, load, save as, close and the autosave tick) against
 * the real windows and real files in a temporary folder, with the dialogs and the settings store
 * faked. A test queues the answers the dialogs will give, calls a command directly or through a
 * menu item or button, then compares the files byte for byte and checks the messages, the window
 * title and the enabled buttons. The windows, the fakes and the command object are rebuilt around
 * every test row, so nothing carries over from one row to the next. Queued answers and ticked
 * boxes must be in place before the command starts, because the dialogs open inside the call. The
 * later tests let an autosave tick fall due while a dialog is still open and check that its work
 * is put off until the dialog has closed.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/app_windows.h"
#include "app/rv2form.h"
#include "campaign/battle_panel.h"
#include "campaign/battlefs_panel.h"
#include "campaign/campaign_name_box.h"
#include "close_request.h"
#include "fake_dialogs.h"
#include "platform/system_filesystem.h"
#include "project/newform.h"
#include "project/project_commands.h"
#include "settings/rv2sets.h"
#include "settings/spin_edit.h"
#include "settings_fake_store.h"
#include "ui/command.h"
#include "ui/forms.h"

namespace {

const QByteArray kBothIncluded = "battle.ini\r\nbattlefs.ini\r\nnull\r\nnull\r\n";
const QByteArray kNoneIncluded = "null\r\nnull\r\nnull\r\nnull\r\n";
const QString kFilter = QStringLiteral("Ravelin project (*.rv)");

// Blank templates that say which file they are, so that copies can be told apart.
QByteArray templateBytes(const QString& name) {
    // For battle.ini this gives a section line followed by "; blank battle.ini". The name inside
    // the text is what lets a test notice that the wrong template was copied, which identical
    // blank files would hide.
    return "[Battles]\r\n; blank " + name.toLatin1() + "\r\n";
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and takes a slot ending in _data
// as the source of rows for the test of the same name. A new test therefore needs its declaration
// here, and a data slot has to match its test's name exactly.
class ProjectCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // This slot runs once before all tests, while init and cleanup run around each test and, for
    // tests with data, around each row.
    void initTestCase();
    void init();
    void cleanup();

    void newScenarioWindowLayout();
    void newProjectShowsTheWindowOrAsksForSettings();
    void newProjectClosesTheOpenProjectFirst();
    void acceptWritesWhatTheBoxesSay_data();
    void acceptWritesWhatTheBoxesSay();
    void acceptWithPositiveMinutesSwitchesAutosaveOn_data();
    void acceptWithPositiveMinutesSwitchesAutosaveOn();
    void acceptClosesAProjectLoadedMeanwhile();
    void cancelledSaveDialogLeavesTheNewWindowOpen();
    void acceptAddsTheProjectExtension();
    void replaceQuestion_data();
    void replaceQuestion();
    void missingTemplateIsReportedAndTheProjectOpens();
    void failingWriteReachesTheErrorBoxWithNothingWritten_data();
    void failingWriteReachesTheErrorBoxWithNothingWritten();
    void loadReadsTheFirstTwoLines_data();
    void loadReadsTheFirstTwoLines();
    void cancelledLoad();
    void loadOfAMissingFileNamesItAndStops();
    void loadProjectFileLoadsWithoutTheDialog();
    void saveAsIntoAnotherFolder();
    void saveAsOntoItself();
    void saveAsQuestionForAnotherProjectsFiles_data();
    void saveAsQuestionForAnotherProjectsFiles();
    void closeSavesOnlyNamedCampaigns_data();
    void closeSavesOnlyNamedCampaigns();
    void autosaveTick_data();
    void autosaveTick();
    void autosaveTickIsHeldWhileABoxIsOpen_data();
    void autosaveTickIsHeldWhileABoxIsOpen();
    void autosaveTickDuringTheMapDialogRunsAfterTheBrowse();

private:
    // Turns a name relative to the temporary folder into a full path. The commands and dialogs are
    // given full paths, so expected values go through here too.
    QString path(const QString& relative) const { return dir->filePath(relative); }
    QByteArray bytes(const QString& relative) const;
    void write(const QString& relative, const QByteArray& content) const;
    // The windows are looked up on each call instead of being kept in fields, because init builds
    // new ones for every test row and a kept pointer would dangle.
    Trv2Form* form() const { return windows->rv2Form(); }
    TnewForm* newForm() const { return windows->newForm(); }
    QToolButton* button(const char* name) const;
    QAction* item(const char* name) const;
    QCheckBox* box(const char* name) const;
    QTimer* autosaveTimer() const;
    void setMinutes(int minutes) const;
    // Accept with the boxes checked as given, answering the save dialog with `file`.
    rv2::Status accept(const QString& file, bool battle, bool battleFs);
    // A project of both files in `folder`, open, with the messages of opening it cleared.
    void openBothFiles(const QString& folder);
    void setNames(const QString& battleName, const QString& battleFsName) const;
    QStringList shownTexts() const;

    // The fields stand in order of dependence: the windows are built from the store and the
    // dialogs, and the commands from the main form, the dialogs and the store. Fields are
    // destroyed in reverse order, so the users go before what they use even when cleanup has not
    // run.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeSettingsStore> store;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<AppWindows> windows;
    std::unique_ptr<ProjectCommands> commands;
};

void ProjectCommandsTest::initTestCase() {
    AppWindows::setUpApplication();
}

// Builds everything a test starts from. The order matters: the templates are written before any
// command can copy them, and the windows are created before the commands, which take the main form
// by reference. A QVERIFY that fails here makes Qt Test skip the test function itself.
void ProjectCommandsTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The templates live in ini, the project of most tests in work, and other is the second folder
    // for loading or saving elsewhere. They are made here because write creates files but no
    // folders.
    for (const char* folder : {"ini", "work", "other"}) {
        QVERIFY(QDir(dir->path()).mkdir(QString::fromLatin1(folder)));
    }
    for (const char* name : {"battle.ini", "battlefs.ini", "mission.ini", "mission1.ini"}) {
        write(QStringLiteral("ini/") + name, templateBytes(QString::fromLatin1(name)));
    }
    store = std::make_unique<FakeSettingsStore>();
    // Settings count as present by default, so that newProject goes straight to its window. The
    // tests about missing settings set this to false themselves.
    store->exists = true;
    dialogs = std::make_unique<FakeDialogs>();
    windows = std::make_unique<AppWindows>(*store, *dialogs, [] {});
    windows->createWindows();
    // The templates of these tests lie beside a program in the temporary folder.
    commands = std::make_unique<ProjectCommands>(*form(), *dialogs, *store, rv2::systemFileSystem(),
                                                 path("ravelin2"));
    // Ticks come only when a test asks for them.
    autosaveTimer()->stop();
}

// The commands go first because they were built on the main form that the windows own. The folder
// goes last, and its removal deletes every file the test wrote. The old store and dialogs stay
// until the next init replaces them, by which time the windows that were given them are gone.
void ProjectCommandsTest::cleanup() {
    commands.reset();
    windows.reset();
    dir.reset();
}

// Reads without text translation, so CR LF and LF stay distinct in comparisons. A file that cannot
// be opened gives "(missing)" instead of a failure, which lets a test state the absence of a file
// as an ordinary expected value in the same QCOMPARE as its content.
QByteArray ProjectCommandsTest::bytes(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        return "(missing)";
    }
    return file.readAll();
}

// Replaces the whole content, since WriteOnly truncates an existing file. The data reaches the
// disk when the QFile is destroyed on return, so a command called next sees all of it. A failing
// QVERIFY here is recorded as a test failure but returns from this helper alone, and the calling
// test goes on.
void ProjectCommandsTest::write(const QString& relative, const QByteArray& content) const {
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Looks up a tool button of the main form by object name. A wrong name ends the whole test program
// through qFatal with that name in the message, where a null pointer would crash at the caller
// without saying which button was meant.
QToolButton* ProjectCommandsTest::button(const char* name) const {
    auto* found = form()->findChild<QToolButton*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no tool button %s", name);
    }
    return found;
}

QAction* ProjectCommandsTest::item(const char* name) const {
    auto* found = form()->findChild<QAction*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no menu item %s", name);
    }
    return found;
}

// Unlike button and item, this searches the new-scenario window, so it finds the boxes there and
// nothing in the main form.
QCheckBox* ProjectCommandsTest::box(const char* name) const {
    auto* found = newForm()->findChild<QCheckBox*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no check box %s", name);
    }
    return found;
}

QTimer* ProjectCommandsTest::autosaveTimer() const {
    return form()->findChild<QTimer*>(QStringLiteral("autosaveTimer"));
}

// Sets the autosave minutes in the settings window. The moment of the call matters: set before
// accept, a positive number switches the timer on, while tests that call the tick by hand set it
// after the project is open.
void ProjectCommandsTest::setMinutes(int minutes) const {
    windows->rv2sets()->findChild<SpinEdit*>(QStringLiteral("SpinEdit1"))->setValue(minutes);
}

// Both boxes are set explicitly, so a tick left by an earlier step of the same test cannot leak
// into this one. The file name is queued before the command runs because the save dialog opens
// inside it. The status is returned unchecked, since some tests expect a failure.
rv2::Status ProjectCommandsTest::accept(const QString& file, bool battle, bool battleFs) {
    box("battleCheck")->setChecked(battle);
    box("battlefsCheck")->setChecked(battleFs);
    dialogs->fileNames.enqueue(file);
    return commands->accept(*newForm());
}

// Goes through accept instead of writing files by hand, so the project is in the state the program
// itself would leave: both editors enabled, the new window hidden and the boxes unchecked. The
// captions and filters recorded from the save dialog are kept, which is why later checks look at
// the last entry or expect "Saving your project..." in the list.
void ProjectCommandsTest::openBothFiles(const QString& folder) {
    QVERIFY(accept(path(folder + QStringLiteral("/proj.rv")), true, true));
    dialogs->shown.clear();
}

// Fills the name boxes of both panels, which decide what gets saved: a panel with an empty name is
// skipped on close and on a tick. Passing QString() for one of them is how a test restricts saving
// to the other.
void ProjectCommandsTest::setNames(const QString& battleName, const QString& battleFsName) const {
    form()->battlePanel()->nameBox()->setEditText(battleName);
    form()->battlefsPanel()->nameBox()->setEditText(battleFsName);
}

// Texts of the message boxes in the order they were shown. Comparing the whole list checks the
// wording, the order and that no further box appeared.
QStringList ProjectCommandsTest::shownTexts() const {
    QStringList texts;
    for (const FakeDialogs::Shown& shown : dialogs->shown) {
        texts.append(shown.text);
    }
    return texts;
}

void ProjectCommandsTest::newScenarioWindowLayout() {
    QCOMPARE(newForm()->objectName(), QStringLiteral("newForm"));
    QCOMPARE(newForm()->windowTitle(), QStringLiteral("New scenario"));
    QCOMPARE(newForm()->size(), QSize(275, 169));
    QVERIFY(!(newForm()->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(newForm()->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
             QStringLiteral("Include in your project:"));

    // The rows lie 24 pixels apart, from 32 down to 104. The two mission boxes are expected to be
    // disabled, so only the first two files can be included through this window.
    const struct {
        const char* name;
        const char* caption;
        int top;
        bool enabled;
    } boxes[] = {
        {"battleCheck", "Tiberian Sun scenario file (battle.ini)", 32, true},
        {"battlefsCheck", "Firestorm scenario file (battlefs.ini)", 56, true},
        {"missionCheck", "Tiberian Sun mission briefing file (mission.ini)", 80, false},
        {"mission1Check", "Firestorm mission briefing file (mission1.ini)", 104, false},
    };
    for (const auto& expected : boxes) {
        QCheckBox* check = box(expected.name);
        QCOMPARE(check->text(), QString::fromLatin1(expected.caption));
        QCOMPARE(check->geometry(), QRect(8, expected.top, 257, 17));
        QCOMPARE(check->isEnabled(), expected.enabled);
        QVERIFY(!check->isChecked());
    }
    auto* acceptBtn = newForm()->findChild<QPushButton*>(QStringLiteral("acceptBtn"));
    auto* cancelBtn = newForm()->findChild<QPushButton*>(QStringLiteral("cancelBtn"));
    QCOMPARE(acceptBtn->text(), QStringLiteral("Accept"));
    QCOMPARE(acceptBtn->geometry(), QRect(192, 136, 75, 25));
    QCOMPARE(cancelBtn->text(), QStringLiteral("Cancel"));
    QCOMPARE(cancelBtn->geometry(), QRect(112, 136, 75, 25));

    // Tab order: Accept, the four boxes, Cancel.
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk stops after six widgets instead of looking for an
    // end. Widgets that Tab does not reach, such as labels, are passed over. Disabled boxes still
    // count because the focus policy is tested and not the enabled state. A missing widget would
    // make the ring come round to Accept again, and the comparison would fail.
    for (QWidget* next = acceptBtn; chain.size() < 6; next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus) {
            chain.append(next);
        }
    }
    const QList<QWidget*> order = {acceptBtn,           box("battleCheck"),   box("battlefsCheck"),
                                   box("missionCheck"), box("mission1Check"), cancelBtn};
    QCOMPARE(chain, order);

    // Cancel hides the window and unchecks the boxes.
    showForm(newForm());
    box("battleCheck")->setChecked(true);
    cancelBtn->click();
    QVERIFY(!newForm()->isVisible());
    QVERIFY(!box("battleCheck")->isChecked());

    // So do the window system's close and Escape: the window reopens with no box ticked.
    for (const bool escape : {false, true}) {
        // The window is shown again on each pass because the close before it hid it. The box is
        // ticked after showing, so the check below proves that closing cleared it and not that it
        // was never set.
        showForm(newForm());
        box("battlefsCheck")->setChecked(true);
        if (escape) {
            newForm()->activateWindow();
            // Key events are handled by the focused window, so the test waits until the window is
            // really active before it sends Escape.
            QVERIFY(QTest::qWaitForWindowActive(newForm()));
            QTest::keyClick(box("battlefsCheck"), Qt::Key_Escape);
        } else {
            requestCloseAsTheWindowSystem(newForm());
        }
        QVERIFY(!newForm()->isVisible());
        QVERIFY(!box("battlefsCheck")->isChecked());
    }
    // None of the ways of leaving the window may open the save dialog.
    QVERIFY(dialogs->fileCaptions.isEmpty());
}

void ProjectCommandsTest::newProjectShowsTheWindowOrAsksForSettings() {
    // With no stored settings the command reports success all the same: it shows a message and the
    // settings window, and the new-scenario window stays hidden.
    store->exists = false;
    QVERIFY(commands->newProject());
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("Please check your settings."));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Settings not found"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    QVERIFY(windows->rv2sets()->isVisible());
    QVERIFY(!newForm()->isVisible());

    // Settings saved while the message is open: the window shows after it.
    windows->rv2sets()->hide();
    // The callback runs while the message box is open and makes the settings appear. That the
    // new-scenario window then shows proves the command asks the store again after the message
    // instead of keeping its first answer.
    dialogs->onShow = [this] { store->exists = true; };
    QVERIFY(commands->newProject());
    QVERIFY(windows->rv2sets()->isVisible());
    QVERIFY(newForm()->isVisible());
    dialogs->onShow = nullptr;

    newForm()->hide();
    dialogs->shown.clear();
    // The tool button and the menu item of the program run the same command.
    item("Createnewscenariofile1")->trigger();
    QVERIFY(newForm()->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
}

void ProjectCommandsTest::newProjectClosesTheOpenProjectFirst() {
    openBothFiles(QStringLiteral("work"));
    setNames(QStringLiteral("Alpha"), QString());
    // Missing settings make the command show its own message, and that gives a second entry to
    // compare with. The list below thereby proves the order: the open project is saved and closed
    // before the settings are looked at.
    store->exists = false;
    QVERIFY(commands->newProject());
    QCOMPARE(shownTexts(), QStringList({QStringLiteral("Alpha saved!"),
                                        QStringLiteral("Please check your settings.")}));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
    QVERIFY(!button("tbEditTS")->isEnabled());
    QVERIFY(!button("tbEditFS")->isEnabled());
    QVERIFY(!item("Closeproject1")->isEnabled());
    QVERIFY(bytes(QStringLiteral("work/battle.ini")).contains("[Alpha]"));
}

void ProjectCommandsTest::acceptWritesWhatTheBoxesSay_data() {
    QTest::addColumn<bool>("battle");
    QTest::addColumn<bool>("battleFs");
    QTest::addColumn<QByteArray>("projectFile");
    QTest::newRow("no box") << false << false << kNoneIncluded;
    QTest::newRow("Tiberian Sun") << true << false
                                  << QByteArray("battle.ini\r\nnull\r\nnull\r\nnull\r\n");
    QTest::newRow("Firestorm") << false << true
                               << QByteArray("null\r\nbattlefs.ini\r\nnull\r\nnull\r\n");
    QTest::newRow("both") << true << true << kBothIncluded;
}

void ProjectCommandsTest::acceptWritesWhatTheBoxesSay() {
    QFETCH(bool, battle);
    QFETCH(bool, battleFs);
    QFETCH(QByteArray, projectFile);
    showForm(newForm());

    // The window was shown first so that the later check for its being hidden tests the work of
    // accept. The name already ends in .rv, which leaves the adding of an extension to another
    // test.
    QVERIFY(accept(path("work/desert.rv"), battle, battleFs));

    QCOMPARE(dialogs->fileCaptions, QStringList({QStringLiteral("Saving your project...")}));
    QCOMPARE(dialogs->fileFilters, QStringList({kFilter}));
    QCOMPARE(bytes("work/desert.rv"), projectFile);
    QCOMPARE(bytes("work/battle.ini"),
             battle ? templateBytes(QStringLiteral("battle.ini")) : QByteArray("(missing)"));
    QCOMPARE(bytes("work/battlefs.ini"),
             battleFs ? templateBytes(QStringLiteral("battlefs.ini")) : QByteArray("(missing)"));
    // The mission template exists in the ini folder, so its absence here shows that it was left
    // out and not that there was nothing to copy.
    QVERIFY(!QFile::exists(path("work/mission.ini")));
    QCOMPARE(form()->projectPath(), path("work/desert.rv"));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - desert.rv"));
    QCOMPARE(button("tbEditTS")->isEnabled(), battle);
    QCOMPARE(button("tbEditFS")->isEnabled(), battleFs);
    for (const char* name : {"tbApplyChanges", "tbRemoveChanges"}) {
        QVERIFY(button(name)->isEnabled());
    }
    QVERIFY(item("Saveprojectas1")->isEnabled());
    // The project file is created even with no box ticked, and the project still counts as open:
    // the apply, remove, save-as and close commands are available while both editors stay
    // disabled.
    QVERIFY(item("Closeproject1")->isEnabled());
    // The Firestorm panel opens last.
    QCOMPARE(form()->battlePanel()->isVisibleTo(form()), battle && !battleFs);
    QCOMPARE(form()->battlefsPanel()->isVisibleTo(form()), battleFs);
    QVERIFY(!newForm()->isVisible());
    QVERIFY(!box("battleCheck")->isChecked());
    QVERIFY(!box("battlefsCheck")->isChecked());
    QVERIFY(dialogs->shown.isEmpty());
    // With 0 minutes the timer is left as it was.
    QVERIFY(!autosaveTimer()->isActive());
}

void ProjectCommandsTest::acceptWithPositiveMinutesSwitchesAutosaveOn_data() {
    // Zero and negative minutes are separate rows because the tick treats them differently later
    // on, although accept leaves the timer off for both.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("switchedOn");
    QTest::newRow("5") << 5 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("-3") << -3 << false;
}

void ProjectCommandsTest::acceptWithPositiveMinutesSwitchesAutosaveOn() {
    QFETCH(int, minutes);
    QFETCH(bool, switchedOn);
    setMinutes(minutes);
    QVERIFY(accept(path("work/proj.rv"), false, false));
    QCOMPARE(autosaveTimer()->isActive(), switchedOn);
    // The first tick comes after the interval the timer last had.
    QCOMPARE(autosaveTimer()->interval(), 1000);
}

void ProjectCommandsTest::acceptClosesAProjectLoadedMeanwhile() {
    showForm(newForm());
    // The project is written by hand and then loaded while the new-scenario window is already
    // showing, so closing the old project cannot have happened at the time the window was opened.
    // Accept has to do it itself.
    write(QStringLiteral("work/proj.rv"), "battle.ini\r\nnull\r\nnull\r\nnull\r\n");
    write(QStringLiteral("work/battle.ini"), templateBytes(QStringLiteral("battle.ini")));
    dialogs->fileNames.enqueue(path("work/proj.rv"));
    QVERIFY(commands->loadProject());
    form()->battlePanel()->nameBox()->setEditText(QStringLiteral("Alpha"));

    QVERIFY(accept(path("other/new.rv"), false, true));

    // The loaded project is saved into its own workspace and closed first.
    QCOMPARE(shownTexts(), QStringList({QStringLiteral("Alpha saved!")}));
    // The close must come before the project path moves to the other folder. In the opposite order
    // the Alpha campaign would be saved beside new.rv, and other/battle.ini would exist.
    QVERIFY(bytes(QStringLiteral("work/battle.ini")).contains("[Alpha]"));
    QVERIFY(!QFile::exists(path("other/battle.ini")));
    QVERIFY(!button("tbEditTS")->isEnabled());
    QVERIFY(button("tbEditFS")->isEnabled());
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - new.rv"));
}

void ProjectCommandsTest::cancelledSaveDialogLeavesTheNewWindowOpen() {
    showForm(newForm());
    box("battleCheck")->setChecked(true);
    // The program's own Accept button, with the dialog cancelled.
    newForm()->findChild<QPushButton*>(QStringLiteral("acceptBtn"))->click();
    QCOMPARE(dialogs->fileCaptions.size(), 1);
    QVERIFY(newForm()->isVisible());
    QVERIFY(box("battleCheck")->isChecked());
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
    QVERIFY(!item("Closeproject1")->isEnabled());
    QVERIFY(!form()->battlePanel()->isVisibleTo(form()));

    // The dialog opens on the name chosen last in it.
    QVERIFY(accept(path("work/first.rv"), false, false));
    // The queue is empty again, so this second accept is cancelled. It still returns success,
    // because a cancel is not an error, and it records the path the dialog started from.
    QVERIFY(commands->accept(*newForm()));
    QCOMPARE(dialogs->fileStarts.last(), path("work/first.rv"));
}

void ProjectCommandsTest::acceptAddsTheProjectExtension() {
    QVERIFY(accept(path("work/desert"), false, false));
    QCOMPARE(bytes("work/desert.rv"), kNoneIncluded);
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - desert.rv"));
}

void ProjectCommandsTest::replaceQuestion_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("yes");
    // Each file that accept would write is tried as the one already there, with both answers,
    // which makes six rows. A single existing file must be enough to raise the question.
    for (const char* existing : {"work/proj.rv", "work/battle.ini", "work/battlefs.ini"}) {
        QTest::addRow("%s, Yes", existing) << QString::fromLatin1(existing) << true;
        QTest::addRow("%s, No", existing) << QString::fromLatin1(existing) << false;
    }
}

void ProjectCommandsTest::replaceQuestion() {
    QFETCH(QString, existing);
    QFETCH(bool, yes);
    const QByteArray earlier = "another project's file\r\n";
    write(existing, earlier);
    showForm(newForm());
    // The answer is queued before the command because the question is asked in the middle of it,
    // after the save dialog and before the first write.
    dialogs->answers.enqueue(yes);

    QVERIFY(accept(path("work/proj.rv"), true, true));

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Replace files"));
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("This file already exists:\n") +
                                         path(existing) + QStringLiteral("\nReplace it?"));
    if (yes) {
        QCOMPARE(bytes("work/proj.rv"), kBothIncluded);
        QCOMPARE(bytes("work/battle.ini"), templateBytes(QStringLiteral("battle.ini")));
        QVERIFY(!newForm()->isVisible());
        return;
    }
    // No leaves everything as it was, the window open for another choice.
    QCOMPARE(bytes(existing), earlier);
    // Checks the whole folder and not just the existing file, so a partly written project would
    // show up. The call mid(5) drops the leading "work/": "work/battle.ini" becomes "battle.ini",
    // the one name that may be listed.
    QCOMPARE(QDir(path("work")).entryList(QDir::Files), QStringList({existing.mid(5)}));
    QVERIFY(newForm()->isVisible());
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
    QVERIFY(form()->projectPath().isEmpty());
    QVERIFY(!form()->battlePanel()->isVisibleTo(form()));
}

void ProjectCommandsTest::missingTemplateIsReportedAndTheProjectOpens() {
    // Removing the second template and not the first shows that the copy made before the error
    // stays in place.
    QVERIFY(QFile::remove(path("ini/battlefs.ini")));
    runCommand(*dialogs, [this] { return accept(path("work/proj.rv"), true, true); });
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QVERIFY(dialogs->shown[0].text.contains(path("ini/battlefs.ini")));
    // The message must name both the template that could not be read and the copy that could not
    // be made.
    QVERIFY(dialogs->shown[0].text.contains(path("work/battlefs.ini")));
    QCOMPARE(bytes("work/battle.ini"), templateBytes(QStringLiteral("battle.ini")));
    QVERIFY(!QFile::exists(path("work/battlefs.ini")));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    // The editor is enabled because the box was ticked, even though its file does not exist in the
    // workspace.
    QVERIFY(button("tbEditFS")->isEnabled());
}

void ProjectCommandsTest::failingWriteReachesTheErrorBoxWithNothingWritten_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Accept") << false;
    QTest::newRow("Save project as") << true;
}

void ProjectCommandsTest::failingWriteReachesTheErrorBoxWithNothingWritten() {
    QFETCH(bool, saveAs);
    // A folder under a regular file cannot be written, not even by root.
    write(QStringLiteral("plain"), "a file\n");
    const QString target = path("plain/proj.rv");
    if (saveAs) {
        openBothFiles(QStringLiteral("work"));
    }
    const QString titleBefore = form()->windowTitle();
    const QString pathBefore = form()->projectPath();
    // Opening the first project has hidden the window in the save-as row. It is shown in both rows
    // so that the visibility check at the end means the same for each.
    showForm(newForm());

    if (saveAs) {
        dialogs->fileNames.enqueue(target);
        runCommand(*dialogs, [this] { return commands->saveProjectAs(); });
    } else {
        runCommand(*dialogs, [this, &target] { return accept(target, true, true); });
    }

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QVERIFY2(dialogs->shown[0].text.startsWith(QStringLiteral("Cannot create file \"") + target +
                                               QStringLiteral("\". ")),
             qPrintable(dialogs->shown[0].text));
    QCOMPARE(bytes(QStringLiteral("plain")), QByteArray("a file\n"));
    // Lists only regular files at the top of the temporary folder, so ini, work and other do not
    // appear. Any file left behind by the failed write would.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList({QStringLiteral("plain")}));
    QCOMPARE(form()->windowTitle(), titleBefore);
    QCOMPARE(form()->projectPath(), pathBefore);
    // A failed Accept keeps its window and boxes for another try.
    QCOMPARE(newForm()->isVisible(), true);
    // In the Accept row the helper ticked the box and the failure must leave it ticked. In the
    // save-as row the earlier successful accept had already cleared it.
    QCOMPARE(box("battleCheck")->isChecked(), !saveAs);
}

void ProjectCommandsTest::loadReadsTheFirstTwoLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("battle");
    QTest::addColumn<bool>("battleFs");
    QTest::newRow("CR LF") << kBothIncluded << true << true;
    QTest::newRow("LF only") << QByteArray("battle.ini\nbattlefs.ini\nnull\nnull\n") << true
                             << true;
    QTest::newRow("lone CR") << QByteArray("battle.ini\rbattlefs.ini\rnull\rnull\r") << true
                             << true;
    // A missing second line counts as not included, the same as null.
    QTest::newRow("one line") << QByteArray("battle.ini") << true << false;
    // As a Windows editor saves it: the mark is not part of line 1.
    QTest::newRow("UTF-8 byte-order mark") << "\xEF\xBB\xBF" + kBothIncluded << true << true;
    QTest::newRow("six lines") << QByteArray(
                                      "null\r\nbattlefs.ini\r\nnull\r\nnull\r\nbattle.ini"
                                      "\r\nbattlefs.ini\r\n")
                               << false << true;
    QTest::newRow("Battle.ini") << QByteArray("Battle.ini\r\nnull\r\nnull\r\nnull\r\n") << false
                                << false;
    QTest::newRow("trailing blank")
        << QByteArray("battle.ini \r\nbattlefs.ini\r\nnull\r\nnull\r\n") << false << true;
    QTest::newRow("four null lines") << kNoneIncluded << false << false;
    QTest::newRow("empty file") << QByteArray() << false << false;
}

void ProjectCommandsTest::loadReadsTheFirstTwoLines() {
    QFETCH(QByteArray, content);
    QFETCH(bool, battle);
    QFETCH(bool, battleFs);
    // The workspace holds nothing but the project file. The editors are enabled from its lines
    // alone, and the absent scenario files raise no message.
    write(QStringLiteral("work/proj.rv"), content);
    dialogs->fileNames.enqueue(path("work/proj.rv"));

    QVERIFY(commands->loadProject());

    QCOMPARE(dialogs->fileFilters, QStringList({kFilter}));
    QCOMPARE(form()->projectPath(), path("work/proj.rv"));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    QCOMPARE(button("tbEditTS")->isEnabled(), battle);
    QCOMPARE(button("tbEditFS")->isEnabled(), battleFs);
    QCOMPARE(form()->battlePanel()->isVisibleTo(form()), battle && !battleFs);
    QCOMPARE(form()->battlefsPanel()->isVisibleTo(form()), battleFs);
    for (const char* name : {"tbApplyChanges", "tbRemoveChanges"}) {
        QVERIFY(button(name)->isEnabled());
    }
    QVERIFY(item("Saveprojectas1")->isEnabled());
    QVERIFY(item("Closeproject1")->isEnabled());
    QVERIFY(dialogs->shown.isEmpty());
    // Loading touches no file.
    QCOMPARE(bytes(QStringLiteral("work/proj.rv")), content);
}

void ProjectCommandsTest::cancelledLoad() {
    // No project path yet: nothing happens.
    QVERIFY(commands->loadProject());
    QCOMPARE(dialogs->fileStarts, QStringList({QString()}));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(!item("Closeproject1")->isEnabled());

    // With an open project: it is closed, its named campaign saved, and loaded again.
    openBothFiles(QStringLiteral("work"));
    setNames(QString(), QStringLiteral("Beta"));
    // Close keeps the project path, so after a cancelled dialog there is still a project to read.
    // The reload brings the title and the enabled editors back.
    QVERIFY(commands->loadProject());
    QCOMPARE(dialogs->fileStarts.last(), path("work/proj.rv"));
    QCOMPARE(shownTexts(), QStringList({QStringLiteral("Beta saved!")}));
    QVERIFY(bytes(QStringLiteral("work/battlefs.ini")).contains("[Beta]"));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    QVERIFY(button("tbEditTS")->isEnabled());
    QVERIFY(button("tbEditFS")->isEnabled());
    QVERIFY(item("Closeproject1")->isEnabled());
}

void ProjectCommandsTest::loadOfAMissingFileNamesItAndStops() {
    dialogs->fileNames.enqueue(path("work/gone.rv"));
    const rv2::Status loaded = commands->loadProject();
    QVERIFY(!loaded);
    QVERIFY(QString::fromStdString(loaded.message())
                .startsWith(QStringLiteral("Cannot open file \"") + path("work/gone.rv")));
    // The title and the path are set before the file is read, so they name the missing file after
    // the failure. The buttons and the close item are enabled after the read and therefore stay
    // off.
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - gone.rv"));
    QCOMPARE(form()->projectPath(), path("work/gone.rv"));
    QVERIFY(!item("Closeproject1")->isEnabled());
    QVERIFY(!button("tbApplyChanges")->isEnabled());
}

// As a file named on the command line is loaded: no dialog, the same steps and messages.
void ProjectCommandsTest::loadProjectFileLoadsWithoutTheDialog() {
    openBothFiles(QStringLiteral("work"));
    setNames(QStringLiteral("Alpha"), QString());
    // The new project has the same file name as the open one but lies in another folder and
    // includes only the second file. The title cannot tell the two apart, so the path and the
    // editor buttons do.
    write(QStringLiteral("other/proj.rv"), "null\r\nbattlefs.ini\r\nnull\r\nnull\r\n");

    QVERIFY(commands->loadProjectFile(path("other/proj.rv")));

    QCOMPARE(shownTexts(), QStringList{QStringLiteral("Alpha saved!")});  // Close ran first
    QCOMPARE(dialogs->fileCaptions, QStringList{QStringLiteral("Saving your project...")});
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    QCOMPARE(form()->projectPath(), path("other/proj.rv"));
    QVERIFY(!button("tbEditTS")->isEnabled());
    QVERIFY(button("tbEditFS")->isEnabled());
    QVERIFY(item("Closeproject1")->isEnabled());

    // The error comes back in the status, as it does after choosing a missing file in the dialog,
    // and the title has already changed to the missing name.
    const rv2::Status missing = commands->loadProjectFile(path("work/gone.rv"));
    QVERIFY(QString::fromStdString(missing.message())
                .startsWith(QStringLiteral("Cannot open file \"") + path("work/gone.rv")));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - gone.rv"));
}

void ProjectCommandsTest::saveAsIntoAnotherFolder() {
    openBothFiles(QStringLiteral("work"));
    // Edited copies in the workspace; the other folder holds nothing yet.
    write(QStringLiteral("work/battle.ini"), "[Battles]\r\n1=Alpha\r\n");
    // Content that differs from the blank templates shows that saving as copies the files of the
    // current workspace and does not start from the templates again.
    write(QStringLiteral("work/battlefs.ini"), "[Battles]\r\n1=Beta\r\n");
    dialogs->fileNames.enqueue(path("other/copy.rv"));

    QVERIFY(commands->saveProjectAs());

    QCOMPARE(dialogs->fileCaptions.last(), QStringLiteral("Save project as"));
    QCOMPARE(dialogs->fileFilters.last(), kFilter);
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(bytes("other/copy.rv"), kBothIncluded);
    QCOMPARE(bytes("other/battle.ini"), QByteArray("[Battles]\r\n1=Alpha\r\n"));
    QCOMPARE(bytes("other/battlefs.ini"), QByteArray("[Battles]\r\n1=Beta\r\n"));
    QCOMPARE(form()->projectPath(), path("other/copy.rv"));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - copy.rv"));
    // The first project file stays as it was: saving as writes a second project and moves nothing.
    QCOMPARE(bytes("work/proj.rv"), kBothIncluded);

    // The lines come from the editor buttons, lines 3 and 4 are always "null".
    button("tbEditTS")->setEnabled(false);
    write(QStringLiteral("other/copy.rv"), "battle.ini\r\nbattlefs.ini\r\nmission.ini\r\nx\r\n");
    dialogs->fileNames.enqueue(path("other/copy.rv"));
    QVERIFY(commands->saveProjectAs());
    QCOMPARE(dialogs->fileStarts.last(), path("other/copy.rv"));
    QCOMPARE(bytes("other/copy.rv"), QByteArray("null\r\nbattlefs.ini\r\nnull\r\nnull\r\n"));
}

void ProjectCommandsTest::saveAsOntoItself() {
    openBothFiles(QStringLiteral("work"));
    write(QStringLiteral("work/battle.ini"), "[Battles]\r\n1=Alpha\r\n");
    // Two lines with plain LF stand in the file beforehand, so finding four lines with CR LF
    // afterwards proves the project file was written again even though source and target are the
    // same.
    write(QStringLiteral("work/proj.rv"), "battle.ini\nbattlefs.ini\n");
    dialogs->fileNames.enqueue(path("work/proj.rv"));

    QVERIFY(commands->saveProjectAs());

    // The project's own files: no question, rewritten lines, copies left whole.
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(bytes("work/proj.rv"), kBothIncluded);
    // Source and target of each copy are the same file here. Opening the target for writing would
    // empty it before it could be read, so the edited content has to survive.
    QCOMPARE(bytes("work/battle.ini"), QByteArray("[Battles]\r\n1=Alpha\r\n"));
    QCOMPARE(bytes("work/battlefs.ini"), templateBytes(QStringLiteral("battlefs.ini")));
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    QCOMPARE(form()->projectPath(), path("work/proj.rv"));
    // The exact listing also catches a temporary file left over from the writing. QDir sorts by
    // name by default, which fixes the order of the expected list.
    QCOMPARE(QDir(path("work")).entryList(QDir::Files),
             QStringList({QStringLiteral("battle.ini"), QStringLiteral("battlefs.ini"),
                          QStringLiteral("proj.rv")}));
}

void ProjectCommandsTest::saveAsQuestionForAnotherProjectsFiles_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void ProjectCommandsTest::saveAsQuestionForAnotherProjectsFiles() {
    QFETCH(bool, yes);
    openBothFiles(QStringLiteral("work"));
    write(QStringLiteral("work/battle.ini"), "[Battles]\r\n1=Alpha\r\n");
    const QByteArray others = "[Battles]\r\n1=Someone else's\r\n";
    write(QStringLiteral("other/old.rv"), kNoneIncluded);
    // Two of the three target files exist, which selects the plural wording of the question. The
    // file other/battlefs.ini is absent and so must not be named in it.
    write(QStringLiteral("other/battle.ini"), others);
    dialogs->answers.enqueue(yes);
    dialogs->fileNames.enqueue(path("other/old.rv"));

    QVERIFY(commands->saveProjectAs());

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("These files already exist:\n") + path("other/old.rv") + QChar('\n') +
                 path("other/battle.ini") + QStringLiteral("\nReplace them?"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(bytes("other/old.rv"), yes ? kBothIncluded : kNoneIncluded);
    QCOMPARE(bytes("other/battle.ini"), yes ? QByteArray("[Battles]\r\n1=Alpha\r\n") : others);
    QCOMPARE(bytes("other/battlefs.ini"),
             yes ? templateBytes(QStringLiteral("battlefs.ini")) : QByteArray("(missing)"));
    // After No the open project is still the one in work. The command reports success in both
    // rows, so the path is what shows whether the save took place.
    const QString now = yes ? QStringLiteral("other/old.rv") : QStringLiteral("work/proj.rv");
    QCOMPARE(form()->projectPath(), path(now));
}

void ProjectCommandsTest::closeSavesOnlyNamedCampaigns_data() {
    QTest::addColumn<QString>("battleName");
    QTest::addColumn<QString>("battleFsName");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("both named") << QStringLiteral("Alpha") << QStringLiteral("Beta")
                                << QStringList({QStringLiteral("Alpha saved!"),
                                                QStringLiteral("Beta saved!")});
    // Only the second panel has a name here, so a save that stopped at the first unnamed panel
    // would miss it.
    QTest::newRow("Firestorm named")
        << QString() << QStringLiteral("Beta") << QStringList({QStringLiteral("Beta saved!")});
    QTest::newRow("no names") << QString() << QString() << QStringList();
}

void ProjectCommandsTest::closeSavesOnlyNamedCampaigns() {
    QFETCH(QString, battleName);
    QFETCH(QString, battleFsName);
    QFETCH(QStringList, messages);
    openBothFiles(QStringLiteral("work"));
    setNames(battleName, battleFsName);

    // The program's menu item runs the command.
    item("Closeproject1")->trigger();

    QCOMPARE(shownTexts(), messages);
    const QByteArray battle = bytes(QStringLiteral("work/battle.ini"));
    const QByteArray battleFs = bytes(QStringLiteral("work/battlefs.ini"));
    QCOMPARE(battle.contains("[Alpha]"), !battleName.isEmpty());
    QCOMPARE(battleFs.contains("[Beta]"), !battleFsName.isEmpty());
    // No campaign under an empty name, no empty entry.
    QVERIFY(!battle.contains("[]"));
    QVERIFY(!battleFs.contains("[]"));
    if (battleName.isEmpty()) {
        // With no name the file must equal the template byte for byte, so it was not even
        // rewritten with the same meaning and a different layout.
        QCOMPARE(battle, templateBytes(QStringLiteral("battle.ini")));
    }
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
    QVERIFY(!button("tbEditTS")->isEnabled());
    QVERIFY(!button("tbEditFS")->isEnabled());
    QVERIFY(!item("Saveprojectas1")->isEnabled());
    QVERIFY(!item("Closeproject1")->isEnabled());
    QVERIFY(!form()->battlePanel()->isVisibleTo(form()));
    QVERIFY(!form()->battlefsPanel()->isVisibleTo(form()));
    QVERIFY(form()->battlePanel()->campaignName().isEmpty());
    QVERIFY(form()->battlefsPanel()->campaignName().isEmpty());
    // Close leaves these alone.
    QVERIFY(button("tbApplyChanges")->isEnabled());
    QCOMPARE(form()->projectPath(), path("work/proj.rv"));

    // With neither editor enabled it only resets the caption and the two items.
    dialogs->shown.clear();
    // Puts the project title back first. The title was already reset by the close above, and
    // without this step the next check would pass even if the second close did nothing.
    form()->showProjectCaption(form()->projectPath());
    QVERIFY(commands->closeProject());
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(form()->windowTitle(), QStringLiteral("Ravelin 2"));
}

void ProjectCommandsTest::autosaveTick_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("stillOn");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("messages");
    const QStringList both = {QStringLiteral("Alpha saved!"), QStringLiteral("Beta saved!")};
    QTest::newRow("5 minutes") << 5 << true << 300000 << both;
    // The interval is an int in milliseconds, at most 2147483647. 100000 minutes would be
    // 6000000000 ms, so the value is held at the largest whole number of minutes that fits:
    // 2147483647 / 60000 is 35791 and a remainder, which gives 2147460000 ms.
    QTest::newRow("beyond the timer's range") << 100000 << true << 35791 * 60000 << both;
    // Zero turns the timer off and a negative number leaves it running. In both cases nothing is
    // saved and the interval keeps its 1000 ms.
    QTest::newRow("0 minutes") << 0 << false << 1000 << QStringList();
    QTest::newRow("-3 minutes") << -3 << true << 1000 << QStringList();
}

void ProjectCommandsTest::autosaveTick() {
    QFETCH(int, minutes);
    QFETCH(bool, stillOn);
    QFETCH(int, interval);
    QFETCH(QStringList, messages);
    openBothFiles(QStringLiteral("work"));
    setNames(QStringLiteral("Alpha"), QStringLiteral("Beta"));
    // Set after the project is open, because accept would otherwise have started the timer
    // already. The timer is started by hand next, so the tick finds it running as it would in the
    // program.
    setMinutes(minutes);
    autosaveTimer()->start();

    QVERIFY(commands->autosaveTick());

    QCOMPARE(autosaveTimer()->isActive(), stillOn);
    QCOMPARE(autosaveTimer()->interval(), interval);
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(bytes(QStringLiteral("work/battle.ini")).contains("[Alpha]"), !messages.isEmpty());
    QCOMPARE(bytes(QStringLiteral("work/battlefs.ini")).contains("[Beta]"), !messages.isEmpty());
    // Keeps a real tick from joining in during the steps that follow, which call the tick
    // themselves and count the messages.
    autosaveTimer()->stop();

    if (minutes <= 0) {
        return;
    }
    // The Tiberian Sun save emptied its name box, so the next tick saves only Firestorm.
    dialogs->shown.clear();
    QVERIFY(commands->autosaveTick());
    QCOMPARE(shownTexts(), QStringList({QStringLiteral("Beta saved!")}));
    QVERIFY(!bytes(QStringLiteral("work/battle.ini")).contains("[]"));

    // After Close the ticks save nothing.
    setNames(QString(), QString());
    QVERIFY(commands->closeProject());
    dialogs->shown.clear();
    QVERIFY(commands->autosaveTick());
    QVERIFY(dialogs->shown.isEmpty());
}

void ProjectCommandsTest::autosaveTickIsHeldWhileABoxIsOpen_data() {
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("message box") << false;
    QTest::newRow("error box") << true;
}

void ProjectCommandsTest::autosaveTickIsHeldWhileABoxIsOpen() {
    QFETCH(bool, saveFails);
    openBothFiles(QStringLiteral("work"));
    setNames(QStringLiteral("Alpha"), QStringLiteral("Beta"));
    setMinutes(5);
    if (saveFails) {
        // A folder in place of the file: the Tiberian Sun save cannot write.
        QVERIFY(QFile::remove(path("work/battle.ini")));
        // A folder with the same name makes the open for writing fail, which brings up the error
        // box in place of the saved message.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("work/battle.ini")));
    }
    int nestedTicks = 0;
    // Runs inside the open box, as a timer event would in a modal dialog's event loop. The number
    // of boxes must be the same before and after the nested call, so the nested tick opened none.
    // A QVERIFY here returns from the callback only, and the test still fails because the failure
    // has been recorded.
    dialogs->onShow = [this, &nestedTicks] {
        // Ticks that fall due while the box is open save nothing yet.
        ++nestedTicks;
        const qsizetype shown = dialogs->shown.size();
        QVERIFY(commands->autosaveTick());
        QCOMPARE(dialogs->shown.size(), shown);
    };

    runCommand(*dialogs, [this] { return commands->autosaveTick(); });

    // Removed before the events are processed. Left in place, the box of the held tick would ask
    // for yet another tick and the final check for silence would fail.
    dialogs->onShow = nullptr;
    if (saveFails) {
        // The error ends the tick before the Firestorm save.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
        QVERIFY(!bytes(QStringLiteral("work/battlefs.ini")).contains("[Beta]"));
    } else {
        QCOMPARE(shownTexts(),
                 QStringList({QStringLiteral("Alpha saved!"), QStringLiteral("Beta saved!")}));
    }
    // The callback ran once per box: twice when both campaigns were saved, once when the error
    // ended the tick.
    QCOMPARE(nestedTicks, dialogs->shown.size());
    // The held tick runs once the boxes are closed, once however many fell due;
    // the Tiberian Sun save emptied its name box, so only Firestorm saves now.
    dialogs->shown.clear();
    // The held tick waits in the event loop, so it runs here and not within the outer call. In the
    // failing row the folder is still in the way, and the same error box comes up again.
    QCoreApplication::processEvents();
    QCOMPARE(dialogs->shown.size(), 1);
    if (saveFails) {
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    } else {
        QCOMPARE(dialogs->shown[0].text, QStringLiteral("Beta saved!"));
    }
    dialogs->shown.clear();
    // A second round of events must bring nothing. In the row with two boxes two ticks were held,
    // so one run for each of them would show up here.
    QCoreApplication::processEvents();
    QVERIFY(dialogs->shown.isEmpty());
}

// A tick during the map dialog used to save and reopen the panel underneath it,
// so the map then picked landed in a panel with no name.
void ProjectCommandsTest::autosaveTickDuringTheMapDialogRunsAfterTheBrowse() {
    openBothFiles(QStringLiteral("work"));
    // Opening a project with both files leaves the Firestorm panel in front. This brings up the
    // Tiberian Sun panel, whose browse button is clicked below.
    QVERIFY(form()->tbEditTSClick());
    setNames(QStringLiteral("Alpha"), QString());
    setMinutes(5);
    // The map does not exist on disk. The panel takes the file name without its folder, so
    // maps/PICKED.MAP ends up as PICKED.MAP in the edit field.
    dialogs->fileNames.enqueue(path("maps/PICKED.MAP"));
    dialogs->onShow = [this] { QVERIFY(commands->autosaveTick()); };

    form()->battlePanel()->findChild<QPushButton*>(QStringLiteral("browseBtn"))->click();

    dialogs->onShow = nullptr;
    // No message so far means the tick during the dialog saved nothing. The name Alpha is still in
    // its box, so the picked map has joined the campaign it was meant for.
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(form()->battlePanel()->campaignName(), QStringLiteral("Alpha"));
    QCOMPARE(form()->battlePanel()->findChild<QLineEdit*>(QStringLiteral("mapEdit"))->text(),
             QStringLiteral("PICKED.MAP"));
    QCoreApplication::processEvents();
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("Alpha saved!")});
    // The delayed save contains the map picked after the tick fell due, so it reads the panel when
    // it runs and not when it was asked for.
    QVERIFY(bytes(QStringLiteral("work/battle.ini")).contains("[Alpha]\r\nScenario=PICKED.MAP"));
}

// Supplies the main function, which creates the application object that the widgets need and runs
// the slots. The include after it brings in the generated code for Q_OBJECT, which is needed here
// because the class is defined in a source file and not in a header.
QTEST_MAIN(ProjectCommandsTest)
#include "project_commands_test.moc"
