/*
 * Runs the program's windows under Qt Test with a fake settings store and fake message boxes, so a
 * test can set up stored values and then read what was written or shown. Qt Test calls init
 * before, and cleanup after, a test function or data row; in between, most tests fill the store,
 * create the windows hidden, then show a form or fire the splash timer. The windows work on the
 * same store and dialogs objects that the test holds, so changes made mid-test reach them. The
 * windows must therefore be destroyed before init replaces the two fakes. A few tests skip the
 * fakes and drive the real message boxes or the help page search directly.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <stdexcept>

#include "app/app_windows.h"
#include "app/quitdialogform.h"
#include "app/rv2form.h"
#include "app/splashform.h"
#include "close_request.h"
#include "fake_dialogs.h"
#include "project/newform.h"
#include "settings/rv2sets.h"
#include "settings/viewform.h"
#include "settings_fake_store.h"
#include "ui/command.h"
#include "ui/forms.h"
#include "ui/help_page.h"

// Programs are looked for in `folder` alone while it lives.
class SearchPath {
public:
    // The old value is read in the initialiser, before the body overwrites PATH. The change is
    // process-wide and is inherited by programs started while the object lives.
    explicit SearchPath(const QString& folder) : saved_(qgetenv("PATH")) {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~SearchPath() { qputenv("PATH", saved_); }
    // A copy would put PATH back a second time, perhaps while another object still needs its own
    // folder there.
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    QByteArray saved_;
};

// Qt Test uses one instance for the whole run, so the fields outlive a single test and init has to
// replace them.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAreCreatedHiddenWithTheirCaptions();
    void theSplashShowsBeforeTheOtherWindowsAreCreated();
    void firstRunGoesThroughEditorSettings();
    void settingsCreatedWhileTheBoxWaitsShowBothWindows();
    void splashTimerActsOnce();
    // Qt Test finds the rows by name, as the test's name plus _data. The order of the two
    // declarations does not matter, but they must be renamed together.
    void splashTimerActsOnce_data();
    void storedSettingsTakeEffectAtStart_data();
    void storedSettingsTakeEffectAtStart();
    void toolBarLayout();
    void hidingTheToolBarMovesTheHintBarUp();
    void shortcuts_data();
    void shortcuts();
    void disabledMenuItemIgnoresCodeClicks();
    void settingsMenuShowsEachDialogOnce();
    void titleRule_data();
    void titleRule();
    void quitDialog_data();
    void quitDialog();
    void rightClickOnEitherBarOpensViewPopup_data();
    void rightClickOnEitherBarOpensViewPopup();
    void barToggles_data();
    void barToggles();
    void viewSettingsSetTheCheckMarksTheTogglesStartFrom();
    void errorBoxRule_data();
    void errorBoxRule();
    void failingCommandLeavesTheEventLoopRunning();
    void aboutBox();
    void realMessageBoxBreaksLinesAtCarriageReturns();
    void realMessageBoxIsWideEnoughForItsCaption();
    void realQuestionDefaultsToNo_data();
    void realQuestionDefaultsToNo();
    void helpPageLayouts_data();
    void helpPageLayouts();
    void helpTopicsOpensThePageOrSaysItCannot_data();
    void helpTopicsOpensThePageOrSaysItCannot();

private:
    void startWindows();
    void fireSplashTimer();
    // Searches the main window's whole object tree by object name and type, so a control of
    // another type counts as missing. A missing control aborts the run through qFatal, which lets
    // callers use the result without a null check. The windows must have been created first.
    template <class T = QWidget>
    T* child(const char* name) const {
        T* found = windows->rv2Form()->findChild<T*>(QString::fromLatin1(name));
        if (!found) {
            qFatal("no control %s", name);
        }
        return found;
    }
    // A QAction is not a widget, so the default type of child would not find it.
    QAction* menuItem(const char* name) const { return child<QAction>(name); }
    void showMainWindowActive();

    // Members are destroyed in reverse order, so the windows, declared after the store and the
    // dialogs, go before them here too.
    std::unique_ptr<FakeSettingsStore> store;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<AppWindows> windows;
    // How often the windows asked for the program to end in the current test.
    int terminations = 0;
};

// Runs once, after QTEST_MAIN has made the QApplication and before a window exists.
void ShellTest::initTestCase() {
    AppWindows::setUpApplication();
}

// Assigning the new fakes destroys those of the previous test. This is sound because cleanup has
// already removed the windows that refer to them.
void ShellTest::init() {
    store = std::make_unique<FakeSettingsStore>();
    dialogs = std::make_unique<FakeDialogs>();
    terminations = 0;
}

// Qt Test calls this after a failed test as well, so windows do not linger into the next one.
void ShellTest::cleanup() {
    windows.reset();
}

// The callback counts instead of ending the process, so a test can go on and check the state after
// the user has answered Yes.
void ShellTest::startWindows() {
    windows = std::make_unique<AppWindows>(*store, *dialogs, [this] { ++terminations; });
    windows->createWindows();
}

// Makes the splash timer fire without the real wait. The splash form must have been shown first,
// as the timer has to be running already. A failed check returns from this helper alone; the
// calling test goes on, marked as failed.
void ShellTest::fireSplashTimer() {
    QTimer* timer = windows->splashForm()->findChild<QTimer*>(QStringLiteral("splashTimer"));
    QVERIFY(timer);
    // The real delay is checked here, before it is shortened.
    QCOMPARE(timer->interval(), 2000);
    QVERIFY(timer->isActive());
    // Setting the interval of a running timer restarts it, so it fires after about 1 ms instead of
    // 2000.
    timer->setInterval(1);
    // The wait runs the event loop, and the timer's handler runs inside it. When this returns, the
    // handler has finished, including a box shown through the fake dialogs.
    QTRY_VERIFY(!timer->isActive());
}

// Shortcuts reach a window's actions only while that window is active, so showing it is not enough
// for the tests that send keys.
void ShellTest::showMainWindowActive() {
    store->exists = true;
    showForm(windows->rv2Form());
    QVERIFY(QTest::qWaitForWindowActive(windows->rv2Form()));
}

void ShellTest::windowsAreCreatedHiddenWithTheirCaptions() {
    startWindows();
    const QList<std::pair<QWidget*, QString>> expected = {
        {windows->splashForm(), QStringLiteral("Ravelin 2 - splash screen")},
        {windows->rv2Form(), QStringLiteral("Ravelin 2")},
        {windows->rv2sets(), QStringLiteral("Editor Settings")},
        {windows->newForm(), QStringLiteral("New scenario")},
        {windows->quitDialogForm(), QStringLiteral("Ravelin 2 - quit")},
        {windows->viewForm(), QStringLiteral("View settings")},
    };
    // Matched by index with the table above, so both lists must keep the same order.
    const QStringList names = {"splashForm", "rv2Form",        "rv2sets",
                               "newForm",    "quitDialogForm", "viewForm"};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* window = expected[i].first;
        QCOMPARE(window->objectName(), names[i]);
        QCOMPARE(window->windowTitle(), expected[i].second);
        QVERIFY(!window->isVisible());
    }
    QCOMPARE(windows->splashForm()->size(), QSize(320, 240));
    auto* picture = windows->splashForm()->findChild<QLabel*>(QStringLiteral("splashImg"));
    QVERIFY(picture);
    QCOMPARE(picture->geometry(), QRect(0, 0, 320, 240));
    // Measured in device-independent pixels, so a picture with more real pixels on a scaled
    // display still passes.
    QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(320, 240));
    QCOMPARE(windows->quitDialogForm()->size(), QSize(206, 75));
    QCOMPARE(windows->rv2Form()->centralWidget()->size(), QSize(459, 388));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Ravelin 2"));
}

void ShellTest::theSplashShowsBeforeTheOtherWindowsAreCreated() {
    // Built by hand because startWindows would create the remaining windows at once, and the point
    // here is the moment before they exist.
    windows = std::make_unique<AppWindows>(*store, *dialogs, [this] { ++terminations; });
    windows->showSplash({});
    QVERIFY(windows->splashForm()->isVisible());
    QVERIFY(!windows->rv2Form());
    QVERIFY(QTest::qWaitForWindowExposed(windows->splashForm()));
    // The other windows are made later, from the event loop. This waits for viewForm alone, and
    // the loop below then uses the rest without null checks, so it depends on them existing by the
    // time viewForm does.
    QTRY_VERIFY(windows->viewForm());
    for (QWidget* window :
         {static_cast<QWidget*>(windows->rv2Form()), static_cast<QWidget*>(windows->rv2sets()),
          static_cast<QWidget*>(windows->newForm()),
          static_cast<QWidget*>(windows->quitDialogForm()),
          static_cast<QWidget*>(windows->viewForm())}) {
        QVERIFY(!window->isVisible());
    }
    QVERIFY(windows->splashForm()->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
}

// Follows a start with no stored settings: splash, warning box, Editor Settings, then the main
// window once the settings are saved.
void ShellTest::firstRunGoesThroughEditorSettings() {
    startWindows();
    showForm(windows->splashForm());
    // Runs while the box counts as open, which is the one moment when the order of the windows can
    // be seen. A failed check in here leaves the lambda, not the test.
    dialogs->onShow = [this] {
        // The splash screen stays behind the box until it is dismissed.
        QVERIFY(windows->splashForm()->isVisible());
        QVERIFY(!windows->rv2sets()->isVisible());
    };
    fireSplashTimer();

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("Please check Ravelin settings."));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Settings not found."));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY(!windows->splashForm()->isVisible());
    QVERIFY(windows->rv2sets()->isVisible());
    QVERIFY(!windows->rv2Form()->isVisible());
    // Opening Editor Settings must not create the store by itself; saving does that.
    QVERIFY(!store->exists);

    // The checks in the lambda hold for the first box alone: they expect the splash screen, which
    // is hidden by now.
    dialogs->onShow = nullptr;
    windows->rv2sets()
        ->findChild<QLineEdit*>(QStringLiteral("pathEdit"))
        ->setText(QStringLiteral("/games/ts/SUN.EXE"));
    windows->rv2sets()->findChild<QPushButton*>(QStringLiteral("savesetBtn"))->click();

    QVERIFY(windows->rv2Form()->isVisible());
    QVERIFY(!windows->rv2sets()->isVisible());
    QCOMPARE(dialogs->shown.size(), 1);
    // std::get throws if the stored value has another type, so these lines check that the path is
    // kept as a string and the flags as 32-bit integers, as well as their values.
    QCOMPARE(std::get<std::string>(store->values.at("TSExe")), std::string("/games/ts/SUN.EXE"));
    QCOMPARE(std::get<std::int32_t>(store->values.at("shortcutBar")), 1);
    QCOMPARE(std::get<std::int32_t>(store->values.at("hintBar")), 1);
    // The bars as the form defines them, although both flags are now stored.
    QVERIFY(!child(("ToolBar"))->isHidden());
    QVERIFY(child("tipsPanel")->isHidden());
    QCOMPARE(terminations, 0);
}

// The store is missing when the timer fires, which brings up the box, but exists by the time the
// box is dismissed. Editor Settings must then open because of the box, and the main window because
// settings are now present.
void ShellTest::settingsCreatedWhileTheBoxWaitsShowBothWindows() {
    startWindows();
    showForm(windows->splashForm());
    dialogs->onShow = [this] {
        store->exists = true;
        store->values = {{"autosave", std::int32_t(0)}};
    };
    fireSplashTimer();
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY(windows->rv2sets()->isVisible());
    QVERIFY(windows->rv2Form()->isVisible());
    QVERIFY(!windows->splashForm()->isVisible());
}

void ShellTest::splashTimerActsOnce_data() {
    QTest::addColumn<bool>("settingsExist");
    QTest::newRow("settings present") << true;
    QTest::newRow("first run, the box waiting") << false;
}

// A second firing would show a window again or add a box. To reveal it, the test hides both
// windows after the first firing and waits to see whether something comes back.
void ShellTest::splashTimerActsOnce() {
    QFETCH(bool, settingsExist);
    store->exists = settingsExist;
    startWindows();
    showForm(windows->splashForm());
    // A waiting box keeps the event loop running, timer events included.
    dialogs->onShow = [] { QTest::qWait(50); };
    QTimer* timer = windows->splashForm()->findChild<QTimer*>(QStringLiteral("splashTimer"));
    // With a 1 ms interval, a timer that went on repeating would fire many times during the 50 ms
    // waits here and in the box.
    timer->setInterval(1);
    QTRY_VERIFY(!timer->isActive());
    QCOMPARE(windows->rv2Form()->isVisible(), settingsExist);

    windows->rv2Form()->hide();
    windows->rv2sets()->hide();
    QTest::qWait(50);
    // No box when settings exist. Without them there is exactly one, even though the timer could
    // have fired again while that box was waiting.
    QCOMPARE(dialogs->shown.size(), settingsExist ? 0 : 1);
    QVERIFY(!windows->rv2Form()->isVisible());
    QVERIFY(!windows->rv2sets()->isVisible());
}

void ShellTest::storedSettingsTakeEffectAtStart_data() {
    QTest::addColumn<bool>("readable");
    QTest::newRow("readable values") << true;
    QTest::newRow("values that cannot be read") << false;
}

// Stored values must reach the dialog fields, the bars and the check marks before the main window
// appears. Values of the wrong type must fall back to the defaults without an error box.
void ShellTest::storedSettingsTakeEffectAtStart() {
    QFETCH(bool, readable);
    store->exists = true;
    if (readable) {
        // The flags are chosen against the defaults: shortcutBar 0 hides the bar that normally
        // shows, and hintBar 2 shows the one that is normally hidden, so a number other than 1
        // also counts as on.
        store->values = {{"TSExe", std::string("/games/ts/SUN.EXE")},
                         {"Lang", std::string("English")},
                         {"autosave", std::int32_t(5)},
                         {"shortcutBar", std::int32_t(0)},
                         {"hintBar", std::int32_t(2)}};
    } else {
        // Each value has the wrong type, and shortcutBar is absent. Expected are an empty path, 0
        // minutes, the tool bar shown and the hint bar hidden; the text "1" does not count as a
        // set flag.
        store->values = {{"TSExe", std::int32_t(7)},
                         {"autosave", std::string("five minutes")},
                         {"hintBar", std::string("1")}};
    }
    startWindows();
    showForm(windows->splashForm());
    fireSplashTimer();

    QVERIFY(windows->rv2Form()->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(windows->rv2sets()->gamePath(),
             readable ? QStringLiteral("/games/ts/SUN.EXE") : QString());
    QCOMPARE(windows->rv2sets()->autosaveMinutes(), readable ? 5 : 0);
    QCOMPARE(child("ToolBar")->isHidden(), readable);
    QCOMPARE(child("tipsPanel")->isHidden(), !readable);
    QCOMPARE(menuItem("Quickruntoolbar1")->isChecked(), !readable);
    QCOMPARE(menuItem("Hinttoolbar1")->isChecked(), readable);
}

void ShellTest::toolBarLayout() {
    startWindows();
    QCOMPARE(child("ToolBar")->height(), 41);
    struct Button {
        const char* name;
        int left;
        bool enabled;
        const char* hint;
    };
    // At 32 pixels wide, the Edit pair touches (56 + 32 = 88), and so does the changes pair (137 +
    // 32 = 169). The gaps between groups are 16 pixels (40 to 56) and 17 (120 to 137).
    const Button buttons[] = {
        {"newProj", 8, true, "Create new scenario file"},
        {"tbEditTS", 56, false, "Edit Tiberian Sun scenario files (battle.ini/mission.ini)"},
        {"tbEditFS", 88, false, "Edit Firestorm scenario files (battlefs.ini/mission1.ini)"},
        {"tbApplyChanges", 137, false, "Apply changes to Tiberian Sun"},
        {"tbRemoveChanges", 169, false, "Remove changes"},
    };
    for (const Button& expected : buttons) {
        auto* button = child<QToolButton>(expected.name);
        QCOMPARE(button->geometry(), QRect(expected.left, 2, 32, 31));
        QCOMPARE(button->isEnabled(), expected.enabled);
        QCOMPARE(button->toolTip(), QString::fromLatin1(expected.hint));
        QCOMPARE(button->text(), QString());
        // Both images are drawn: the disabled one differs from the normal one.
        const QIcon icon = button->icon();
        // A fixed pixel ratio of 1.0 keeps the comparison independent of the screen the test runs
        // on.
        const QImage normal = icon.pixmap(QSize(25, 25), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(25, 25), 1.0, QIcon::Disabled).toImage();
        QVERIFY(!normal.isNull());
        QVERIFY(normal != disabled);
    }
    for (const char* name : {"Label6", "Label7"}) {
        QCOMPARE(child<QLabel>(name)->parentWidget()->objectName(), QStringLiteral("tipsPanel"));
    }
    // One line in the bar's 32 pixels, whatever face stands in for Tahoma.
    auto* tip = child<QLabel>("Label7");
    QCOMPARE(tip->geometry().topLeft(), QPoint(8, 16));
    QVERIFY(!tip->wordWrap());
    // QRect::bottom is top + height - 1. With the top at 16, a label up to 16 pixels high ends at
    // 31 and still fits.
    QVERIFY(tip->geometry().bottom() < 32);
    QVERIFY(tip->fontMetrics().horizontalAdvance(tip->text()) <= tip->width());
    QCOMPARE(child("tipsPanel")->height(), 32);
}

void ShellTest::hidingTheToolBarMovesTheHintBarUp() {
    store->exists = true;
    startWindows();
    Trv2Form* form = windows->rv2Form();
    // The hint bar starts hidden, so it is switched on before the form is shown. The size taken
    // below then covers both bars.
    form->Hinttoolbar1()->trigger();
    showForm(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QSize size = form->size();
    QWidget* hintBar = child("tipsPanel");
    // Directly under the tool bar, which is 41 pixels high.
    QCOMPARE(hintBar->geometry().topLeft(), QPoint(0, 41));
    QCOMPARE(hintBar->width(), 459);
    QCOMPARE(hintBar->height(), 32);
    form->Quickruntoolbar1()->trigger();
    QVERIFY(dialogs->shown.isEmpty());
    // Qt lays the window out again through a posted event, so the new position appears only after
    // the event loop has run.
    QTRY_COMPARE(hintBar->geometry().topLeft(), QPoint(0, 0));
    // The 41 pixels freed by the tool bar go to the rest of the window; the form itself must not
    // shrink.
    QCOMPARE(form->size(), size);
}

void ShellTest::shortcuts_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("runs");
    // Puts the plain strings into the column types declared above. QTest matches types exactly, so
    // a literal streamed into a QKeySequence column would fail.
    const auto row = [](const char* tag, const char* item, QKeySequence keys, bool enabled,
                        bool runs) {
        QTest::newRow(tag) << QString::fromLatin1(item) << keys << enabled << runs;
    };
    row("Ctrl+N new", "Createnewscenariofile1", QKeySequence("Ctrl+N"), true, true);
    row("Ctrl+S save as, disabled", "Saveprojectas1", QKeySequence("Ctrl+S"), false, false);
    row("Ctrl+S save as, enabled", "Saveprojectas1", QKeySequence("Ctrl+S"), true, true);
    row("Ctrl+L load", "Loadscenariofile1", QKeySequence("Ctrl+L"), true, true);
    row("Ctrl+Q close, disabled", "Closeproject1", QKeySequence("Ctrl+Q"), false, false);
    row("Ctrl+Q close, enabled", "Closeproject1", QKeySequence("Ctrl+Q"), true, true);
    row("Shift+F5 apply", "ApplytoTiberianSun1", QKeySequence("Shift+F5"), true, true);
    row("Shift+F6 remove", "Removechanges1", QKeySequence("Shift+F6"), true, true);
    row("F1 help", "Helptopics1", QKeySequence("F1"), true, true);
    row("Ctrl+F1 about", "AboutRavelin21", QKeySequence("Ctrl+F1"), true, true);
}

void ShellTest::shortcuts() {
    QFETCH(QString, item);
    QFETCH(QKeySequence, keys);
    QFETCH(bool, enabled);
    QFETCH(bool, runs);
    startWindows();
    // Help must not reach the desktop: there is no xdg-open to find.
    QTemporaryDir emptyFolder;
    // Declared after the folder and so destroyed before it: PATH is restored while the folder
    // still exists.
    const SearchPath searchPath(emptyFolder.path());
    showMainWindowActive();
    QAction* action = menuItem(item.toLatin1().constData());
    // Forces the state the row asks for, whatever the item's state was at start. The key must then
    // trigger the action once if it is enabled and not at all if disabled.
    action->setEnabled(enabled);
    QCOMPARE(action->shortcut(), keys);
    QSignalSpy ran(action, &QAction::triggered);
    QTest::keySequence(windows->rv2Form(), keys);
    QCOMPARE(ran.size(), runs ? 1 : 0);
    // The tool buttons stay disabled: the menu commands run without them.
    QVERIFY(!child("tbApplyChanges")->isEnabled());
    QVERIFY(!child("tbRemoveChanges")->isEnabled());
}

void ShellTest::disabledMenuItemIgnoresCodeClicks() {
    startWindows();
    // Quit has no shortcut, and Ctrl+Q belongs to Close project alone.
    QVERIFY(menuItem("Quit1")->shortcut().isEmpty());
    int ctrlQ = 0;
    // Two enabled actions with the same keys would make the shortcut ambiguous, and Qt would then
    // trigger neither. Hence the count over the whole form.
    for (QAction* action : windows->rv2Form()->findChildren<QAction*>()) {
        ctrlQ += action->shortcut() == QKeySequence("Ctrl+Q") ? 1 : 0;
    }
    QCOMPARE(ctrlQ, 1);
    QAction* close = menuItem("Closeproject1");
    QSignalSpy ran(close, &QAction::triggered);
    // Relies on Close project being disabled at start, when no project is open: QAction::trigger
    // does nothing on a disabled action.
    close->trigger();
    QCOMPARE(ran.size(), 0);
    const QStringList menus = {"&File", "&Action", "&Settings", "&Help"};
    QStringList shownMenus;
    for (QAction* menu : windows->rv2Form()->menuBar()->actions()) {
        shownMenus.append(menu->text());
    }
    QCOMPARE(shownMenus, menus);
}

void ShellTest::settingsMenuShowsEachDialogOnce() {
    startWindows();
    showMainWindowActive();
    for (const char* item : {"Showsettingswindow1", "Viewsettings1"}) {
        QWidget* dialog = QString::fromLatin1(item) == QStringLiteral("Viewsettings1")
                              ? static_cast<QWidget*>(windows->viewForm())
                              : static_cast<QWidget*>(windows->rv2sets());
        menuItem(item)->trigger();
        QVERIFY(dialog->isVisible());
        // Counted after the first opening. The second trigger must reuse that window, so the
        // number of top-level widgets may not grow.
        const int topLevels = QApplication::topLevelWidgets().size();
        menuItem(item)->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);
        // Not modal: the main window stays usable.
        QVERIFY(windows->rv2Form()->isEnabled());
    }
}

void ShellTest::titleRule_data() {
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no project") << QString() << QStringLiteral("Ravelin 2");
    QTest::newRow("project file") << QStringLiteral("/home/user/maps/desert.rv")
                                  << QStringLiteral("Ravelin 2 - desert.rv");
    QTest::newRow("dots and blanks")
        << QStringLiteral("/x/my.old camp.rv") << QStringLiteral("Ravelin 2 - my.old camp.rv");
    QTest::newRow("caption placeholder in the name")
        << QStringLiteral("/x/a[*].rv") << QStringLiteral("Ravelin 2 - a[*].rv");
}

void ShellTest::titleRule() {
    QFETCH(QString, projectPath);
    QFETCH(QString, caption);
    startWindows();
    Trv2Form* form = windows->rv2Form();
    // A caption is set first, so the row without a project also proves that an empty path clears
    // the old file name.
    form->showProjectCaption(QStringLiteral("/other/first.rv"));
    form->showProjectCaption(projectPath);
    showForm(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Read from the native window, which exists only once the form is shown. Qt treats [*] in a
    // widget's title as a marker and removes it, so the name a[*].rv comes through here only if it
    // was escaped.
    QCOMPARE(form->windowHandle()->title(), caption);
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Ravelin 2"));
}

void ShellTest::quitDialog_data() {
    QTest::addColumn<bool>("fromCloseBox");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("key");  // 0: the button is clicked
    QTest::newRow("Quit, No") << false << false << 0;
    QTest::newRow("Quit, Yes") << false << true << 0;
    QTest::newRow("close box, No") << true << false << 0;
    QTest::newRow("close box, Yes") << true << true << 0;
    QTest::newRow("Quit, Enter on Yes") << false << true << int(Qt::Key_Return);
    QTest::newRow("close box, Enter on No") << true << false << int(Qt::Key_Return);
    QTest::newRow("Quit, Escape stays") << false << false << int(Qt::Key_Escape);
}

// Checks both ways of leaving the program and both answers, given by mouse or by key. While the
// question is open the main window is disabled; No must bring it back just as it was.
void ShellTest::quitDialog() {
    QFETCH(bool, fromCloseBox);
    QFETCH(bool, yes);
    QFETCH(int, key);
    startWindows();
    Trv2Form* form = windows->rv2Form();
    showMainWindowActive();
    form->showProjectCaption(QStringLiteral("/x/desert.rv"));
    // Moved off the place it was first given, so that returning to a default position after No
    // would be noticed.
    form->move(form->pos() + QPoint(40, 30));
    const QPoint place = form->pos();

    if (fromCloseBox) {
        // The close is accepted and hides the main window while the question is open, whereas the
        // menu item leaves it visible.
        QVERIFY(form->close());
    } else {
        menuItem("Quit1")->trigger();
    }
    QWidget* quit = windows->quitDialogForm();
    QVERIFY(quit->isVisible());
    QVERIFY(!form->isEnabled());
    QCOMPARE(form->isVisible(), !fromCloseBox);
    // The disabled main window takes no commands.
    QSignalSpy newRan(menuItem("Createnewscenariofile1"), &QAction::triggered);
    QTest::keySequence(form, QKeySequence("Ctrl+N"));
    QCOMPARE(newRan.size(), 0);
    // The window system cannot close the dialog: Yes and No are its only ways out.
    QVERIFY(!quit->close());
    QVERIFY(!requestCloseAsTheWindowSystem(quit));
    QVERIFY(quit->isVisible());

    auto* button = quit->findChild<QPushButton*>(QString::fromLatin1(yes ? "Button1" : "Button2"));
    if (key != 0) {
        quit->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(quit));
        // Escape leaves the focus on Yes: it is the key, not the button, that says No.
        (key == Qt::Key_Escape ? quit->findChild<QPushButton*>(QStringLiteral("Button1")) : button)
            ->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    } else {
        button->click();
    }
    QCOMPARE(terminations, yes ? 1 : 0);
    if (!yes) {
        QVERIFY(!quit->isVisible());
        QVERIFY(form->isVisible());
        QVERIFY(form->isEnabled());
        // The close box route hid the window, and showing it again could let the window system
        // place it elsewhere.
        QCOMPARE(form->pos(), place);
        QCOMPARE(form->windowTitle(), QStringLiteral("Ravelin 2 - desert.rv"));
    }
    QVERIFY(dialogs->shown.isEmpty());
}

void ShellTest::rightClickOnEitherBarOpensViewPopup_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("opens");
    QTest::newRow("tool bar") << "ToolBar" << true;
    QTest::newRow("hint bar") << "tipsPanel" << true;
    // Label7 lies inside tipsPanel, so this row covers a click that lands on a child of the bar.
    QTest::newRow("hint text") << "Label7" << true;
    QTest::newRow("menu bar") << "MainMenu1" << false;
}

void ShellTest::rightClickOnEitherBarOpensViewPopup() {
    QFETCH(QString, control);
    QFETCH(bool, opens);
    store->exists = true;
    startWindows();
    Trv2Form* form = windows->rv2Form();
    // The hint bar starts hidden and could not take a click, so it is switched on first.
    form->Hinttoolbar1()->trigger();
    showForm(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget* clicked = child(control.toLatin1().constData());
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                            clicked->mapToGlobal(QPoint(2, 2)));
    // sendEvent returns once the event is handled. The popup must therefore open without blocking,
    // or the visibility check below would not be reached while it is open.
    QApplication::sendEvent(clicked, &click);
    auto* popup = child<QMenu>("ViewPopup");
    QCOMPARE(popup->isVisible(), opens);
    popup->hide();
}

void ShellTest::barToggles_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("checkedAtStart");
    QTest::newRow("shortcut bar") << "Quickruntoolbar1"
                                  << "ToolBar"
                                  << "shortcutBar" << true;
    QTest::newRow("hint bar") << "Hinttoolbar1"
                              << "tipsPanel"
                              << "hintBar" << false;
}

// Mark, bar and stored flag must move together. For the hint bar, which starts unchecked, the loop
// expects checked with 1 stored, then unchecked with 0 stored.
void ShellTest::barToggles() {
    QFETCH(QString, item);
    QFETCH(QString, bar);
    QFETCH(QString, flag);
    QFETCH(bool, checkedAtStart);
    store->exists = true;
    startWindows();
    QAction* toggle = menuItem(item.toLatin1().constData());
    QWidget* shownBar = child(bar.toLatin1().constData());
    QCOMPARE(toggle->isChecked(), checkedAtStart);
    QCOMPARE(shownBar->isHidden(), !checkedAtStart);

    for (bool expected : {!checkedAtStart, checkedAtStart}) {
        toggle->trigger();
        QCOMPARE(toggle->isChecked(), expected);
        QCOMPARE(shownBar->isHidden(), !expected);
        // at throws if the flag was not written, so a toggle that stores nothing fails here as
        // well.
        QCOMPARE(std::get<std::int32_t>(store->values.at(flag.toStdString())), expected ? 1 : 0);
    }
    QVERIFY(dialogs->shown.isEmpty());

    // The key removed meanwhile: the mark and the bar change, then the write fails.
    store->exists = false;
    toggle->trigger();
    QCOMPARE(toggle->isChecked(), !checkedAtStart);
    QCOMPARE(shownBar->isHidden(), checkedAtStart);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("Failed to set data for '%1'").arg(flag));
    QCOMPARE(dialogs->shown[0].caption, QString());
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    // The store must be closed even though the write before it failed.
    QCOMPARE(store->operations.last(), QStringLiteral("end"));
}

// Showing the view form copies the stored flags into the check marks but leaves the bars alone, so
// the mark and the bar can disagree. A toggle then starts from the mark, not from what is visible.
void ShellTest::viewSettingsSetTheCheckMarksTheTogglesStartFrom() {
    store->exists = true;
    store->values = {{"shortcutBar", std::int32_t(1)}, {"hintBar", std::int32_t(1)}};
    startWindows();
    QAction* hint = menuItem("Hinttoolbar1");
    showForm(windows->viewForm());
    QVERIFY(hint->isChecked());
    QVERIFY(child("tipsPanel")->isHidden());
    // The next toggle hides the already hidden bar and stores false.
    hint->trigger();
    QVERIFY(!hint->isChecked());
    QVERIFY(child("tipsPanel")->isHidden());
    QCOMPARE(std::get<std::int32_t>(store->values.at("hintBar")), 0);
    // Now the mark goes from off to on, and the bar appears with it.
    hint->trigger();
    QVERIFY(!child("tipsPanel")->isHidden());
    QCOMPARE(std::get<std::int32_t>(store->values.at("hintBar")), 1);
}

// Whether a full stop is added depends on the code of the last character, compared with the full
// stop's 46. The i of "battle.ini" is 105 and gets one; the quote mark is 39 and the closing
// bracket 41, and both texts stay as they are.
void ShellTest::errorBoxRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("thrown");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop")
        << "Unable to write to /x/battle.ini" << false << "Unable to write to /x/battle.ini.";
    QTest::newRow("quote mark sorts before the full stop")
        << "Failed to get data for 'hintBar'" << false << "Failed to get data for 'hintBar'";
    QTest::newRow("full stop stays single") << "Disk full." << false << "Disk full.";
    QTest::newRow("closing bracket sorts after") << "Cannot open (x)" << false << "Cannot open (x)";
    QTest::newRow("exception") << "Out of memory" << true << "Out of memory.";
}

// An error that is returned and one that is thrown must end in the same box, so runCommand has to
// catch the exception itself.
void ShellTest::errorBoxRule() {
    QFETCH(QString, message);
    QFETCH(bool, thrown);
    QFETCH(QString, shown);
    runCommand(*dialogs, [&]() -> rv2::Status {
        if (thrown) {
            throw std::runtime_error(message.toStdString());
        }
        return rv2::Error{message.toStdString()};
    });
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, shown);
    QCOMPARE(dialogs->shown[0].caption, QString());
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);

    // A successful command shows nothing, so the count stays at the one box from above.
    runCommand(*dialogs, [] { return rv2::Status(); });
    QCOMPARE(dialogs->shown.size(), 1);
}

void ShellTest::failingCommandLeavesTheEventLoopRunning() {
    startWindows();
    QTimer failing;
    failing.setSingleShot(true);
    // The command runs from a timer, hence inside the event loop, where a failure must end in a
    // box and not leave the loop.
    connectCommand(&failing, &QTimer::timeout, *dialogs,
                   [] { return rv2::Status(rv2::Error{"Cannot open file \"a.rv\". Gone"}); });
    failing.start(0);
    QTRY_COMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("Cannot open file \"a.rv\". Gone."));
    bool later = false;
    // A second timer event arriving after the failure proves that events are still delivered.
    QTimer::singleShot(0, [&] { later = true; });
    QTRY_VERIFY(later);
}

void ShellTest::aboutBox() {
    startWindows();
    menuItem("AboutRavelin21")->trigger();
    QCOMPARE(dialogs->shown.size(), 1);
    const QString text = dialogs->shown[0].text;
    QVERIFY(!text.contains('\n'));
    // The text is one string with carriage returns between its lines. Six parts mean five of them,
    // and parts 2 and 4, counted from 0, are blank lines.
    const QStringList lines = text.split('\r');
    // QCOMPARE leaves the test on a mismatch, which keeps the fixed indexes below within range.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("Program: Ravelin"));
    QCOMPARE(lines[1], QStringLiteral("Version: 2.0"));
    QCOMPARE(lines[2], QString());
    QVERIFY(!lines[3].isEmpty());
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], QStringLiteral("Release date: 11 XI 2008"));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("About Ravelin 2"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
}

void ShellTest::realMessageBoxBreaksLinesAtCarriageReturns() {
    QString shownText;
    QString shownCaption;
    QTimer answer;
    // The call to message blocks until the box closes, so the answer must be arranged beforehand.
    // The timer runs in the box's own event loop and tries every 10 ms until the box is the active
    // modal widget, then reads it and accepts it.
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownCaption = box->windowTitle();
            box->accept();
        }
    });
    answer.start(10);
    // A lone carriage return becomes one line break, and a carriage return with a line feed also
    // becomes just one. An empty caption is replaced by the program's name.
    QtDialogs().message(QStringLiteral("one\r\rthree\r\nfour"), QString(), Dialogs::Icon::None);
    QCOMPARE(shownText, QStringLiteral("one\n\nthree\nfour"));
    QCOMPARE(shownCaption, QStringLiteral("Ravelin 2"));
}

// A box as narrow as "Success!" would show its caption as "R...2".
void ShellTest::realMessageBoxIsWideEnoughForItsCaption() {
    int width = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            box->accept();
        }
    });
    answer.start(10);
    QtDialogs().message(QStringLiteral("Success!"), QStringLiteral("Ravelin 2"),
                        Dialogs::Icon::Information);
    // A bold version of the application font serves as the measure for the caption's width.
    QFont title = QApplication::font();
    title.setBold(true);
    QVERIFY(width >= QFontMetrics(title).horizontalAdvance(QStringLiteral("Ravelin 2")) + 150);
}

// Two Enters would otherwise replace a project's files.
void ShellTest::realQuestionDefaultsToNo_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void ShellTest::realQuestionDefaultsToNo() {
    QFETCH(int, key);
    bool noIsDefault = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before the key is sent, so the timer cannot fire again and send a second key
            // while the first is being handled.
            answer.stop();
            // Checked separately because Escape would answer No even if Yes were the default
            // button; only Enter depends on the default.
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key(key));
        }
    });
    answer.start(10);
    // Both keys must make the call return false.
    QVERIFY(!QtDialogs().askYesNo(QStringLiteral("Replace it?"), QStringLiteral("Replace files"),
                                  Dialogs::Icon::Warning));
    QVERIFY(noIsDefault);
}

void ShellTest::helpPageLayouts_data() {
    QTest::addColumn<QString>("pageFolder");
    QTest::addColumn<bool>("found");
    QTest::newRow("beside the executable") << "bin/help" << true;
    QTest::newRow("installed") << "share/ravelin2/help" << true;
    QTest::newRow("missing") << "elsewhere/help" << false;
}

// The program path passed in is bin/ravelin2 under the temporary root. The page is found in help
// beside it or in share/ravelin2/help next to bin; elsewhere gives an empty string.
void ShellTest::helpPageLayouts() {
    QFETCH(QString, pageFolder);
    QFETCH(bool, found);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(pageFolder));
    // Two of the three rows do not create bin through their page folder. The program file itself
    // is not created: the search works from its path.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString page = root.filePath(pageFolder + QStringLiteral("/MainHelp.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty file will do, as the search looks for the page and not at its content.
    file.close();
    QCOMPARE(findHelpPage(root.filePath(QStringLiteral("bin/ravelin2"))), found ? page : QString());
}

void ShellTest::helpTopicsOpensThePageOrSaysItCannot_data() {
    // The exit status of a stand-in xdg-open, or none on the search path.
    QTest::addColumn<QString>("xdgOpenStatus");
    QTest::addColumn<bool>("opened");
    QTest::newRow("opened") << "0" << true;
    QTest::newRow("no program for the page") << "3" << false;
    QTest::newRow("no xdg-open") << "" << false;
}

void ShellTest::helpTopicsOpensThePageOrSaysItCannot() {
    QFETCH(QString, xdgOpenStatus);
    QFETCH(bool, opened);
    // Looked up from the test's own executable, so the expected path is the one the menu command
    // should find.
    const QString page = findHelpPage(QCoreApplication::applicationFilePath());
    QVERIFY2(!page.isEmpty(), "the build tree has help/MainHelp.html beside the tests");
    QTemporaryDir searchPath;
    const QString record = searchPath.filePath(QStringLiteral("opened"));
    if (!xdgOpenStatus.isEmpty()) {
        QFile script(searchPath.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script saves its first argument without a line break, then exits with the row's
        // status. The arg call with two values fills %1 and %2 in one pass, so a percent sign in
        // the path is not taken for a placeholder. It finds its shell by full path and printf is
        // normally built in, so it works with the reduced PATH.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(record, xdgOpenStatus)
                         .toUtf8());
        script.close();
        // Without execute permission the script would be passed over in the search, as if there
        // were no xdg-open.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    startWindows();
    {
        // PATH is replaced just for the trigger and restored at the closing brace, so xdg-open has
        // to be found and started within that call.
        const SearchPath onlyThere(searchPath.path());
        menuItem("Helptopics1")->trigger();
    }

    if (opened) {
        QTRY_VERIFY(QFile::exists(record));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The page is handed over as a plain file path, not as a file URL.
        QCOMPARE(QString::fromUtf8(file.readAll()), page);
        // Time for xdg-open's exit to be seen: it says nothing.
        QTest::qWait(200);
        QVERIFY(dialogs->shown.isEmpty());
    } else {
        // With status 3 the failure is known only once the script has exited, after the trigger
        // has returned, so the box has to be waited for.
        QTRY_COMPARE(dialogs->shown.size(), 1);
        // The message must name the page, so that the user can open it by hand.
        QVERIFY2(dialogs->shown[0].text.contains(QDir::toNativeSeparators(page)),
                 qPrintable(dialogs->shown[0].text));
        QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Help not opened."));
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    }
    QVERIFY(windows->rv2Form()->isEnabled());
}

// Supplies main with a QApplication, as the tests need widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
