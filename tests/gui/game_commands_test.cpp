/*
 * Tests the commands that copy a project's files into the game folder, take them out again and
 * start the game. Each test gets a fresh temporary folder with a work folder for the project and a
 * game folder, plus new fakes and windows. It puts the main window into the wanted state, triggers
 * a menu item or tool button, and then compares the recorded message boxes and a snapshot of the
 * game folder. For starting the game, a shell script takes the place of wine and leaves a record
 * file that the tests wait for or expect to be absent.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/app_windows.h"
#include "app/rv2form.h"
#include "fake_dialogs.h"
#include "game/game_commands.h"
#include "settings/rv2sets.h"
#include "settings_fake_store.h"

namespace {

using Folder = QMap<QString, QByteArray>;

// The two texts differ from each other and from the "GAME" used for the game's own files, so a
// comparison tells which file ended up where.
const QByteArray kOurs = "[Battles]\r\n1=OURS\r\n";
const QByteArray kOursFs = "[Battles]\r\n1=OURSFS\r\n";

// Replaces a file that already exists. A failing QVERIFY() leaves only this helper: the test is
// marked as failed, but its caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so this alone does not tell a missing file from an
// empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row; a
// slot ending in _data supplies the rows of its namesake. The plain private methods are helpers
// and are not run by themselves.
class GameCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void applyCopiesTheIncludedFiles_data();
    void applyCopiesTheIncludedFiles();
    void removeAfterApplyRestoresTheGameFolder();
    void failedCopiesReachTheErrorBox();
    void refusedWithoutAProjectOrAGameFile_data();
    void refusedWithoutAProjectOrAGameFile();
    void applyOfAProjectWithNeitherFileSaysSo();
    void anEmptyGamePathLeadsToTheSettings_data();
    void anEmptyGamePathLeadsToTheSettings();
    void runStartsTheGameUnderWine_data();
    void runStartsTheGameUnderWine();
    void runReportsWhatPreventedTheStart_data();
    void runReportsWhatPreventedTheStart();

private:
    void trigger(const char* menuItem);
    void openProject(bool battle, bool battleFs);
    void setGamePath(const QString& path);
    Folder game() const;
    QString gameFolder() const { return root->filePath(QStringLiteral("game")); }
    // A stand-in for wine that records its arguments, folder and prefix, and the lookup
    // that finds it.
    QString writeStandInWine();

    // Members are destroyed in reverse order, so windows, which is built on *store and *dialogs,
    // goes before them.
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<FakeSettingsStore> store;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<AppWindows> windows;
};

void GameCommandsTest::initTestCase() {
    AppWindows::setUpApplication();
}

void GameCommandsTest::init() {
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("work")));
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("game")));
    writeFile(root->filePath(QStringLiteral("work/battle.ini")), kOurs);
    writeFile(root->filePath(QStringLiteral("work/battlefs.ini")), kOursFs);
    writeFile(root->filePath(QStringLiteral("game/SUN.EXE")), "MZ");
    store = std::make_unique<FakeSettingsStore>();
    dialogs = std::make_unique<FakeDialogs>();
    windows = std::make_unique<AppWindows>(*store, *dialogs, [] {});
    // Creates the forms without the splash screen. This has to come before setGamePath(), which
    // looks for a field inside the settings form.
    windows->createWindows();
    setGamePath(root->filePath(QStringLiteral("game/SUN.EXE")));
}

void GameCommandsTest::cleanup() {
    // The lookup set by writeStandInWine() returns a path inside this test's folder, so it must
    // not remain in force for the next test.
    setProgramLookup(nullptr);
    // The windows go first: init() then replaces store and dialogs, which the old windows were
    // built on, and the folder is deleted here.
    windows.reset();
    root.reset();
}

void GameCommandsTest::trigger(const char* menuItem) {
    // Items are found by object name, so a renamed item fails here. QAction::trigger() calls
    // directly connected slots before it returns, which is why callers can compare results at
    // once.
    auto* item = windows->rv2Form()->findChild<QAction*>(QLatin1String(menuItem));
    QVERIFY(item);
    item->trigger();
}

// As Accept and Load leave the main window.
void GameCommandsTest::openProject(bool battle, bool battleFs) {
    // Sets the state by hand and reads no project: proj.rv is never written. Its path still
    // matters, since the files to copy are expected beside it in the work folder.
    Trv2Form* form = windows->rv2Form();
    form->setProjectPath(root->filePath(QStringLiteral("work/proj.rv")));
    form->setEditorEnabled(ProjectHost::Editor::TiberianSun, battle);
    form->setEditorEnabled(ProjectHost::Editor::Firestorm, battleFs);
    // refusedWithoutAProjectOrAGameFile() switches this off again to stand for a closed project.
    form->setSaveAsAndCloseEnabled(true);
    form->enableApplyAndRemove();
}

void GameCommandsTest::setGamePath(const QString& path) {
    // Changes the field only; nothing is confirmed in the settings window, and the commands are
    // expected to go by the new text.
    windows->rv2sets()->findChild<QLineEdit*>(QStringLiteral("pathEdit"))->setText(path);
}

Folder GameCommandsTest::game() const {
    Folder files;
    const QDir folder(gameFolder());
    // Hidden files are listed too, so leftovers with such names would show up in a comparison.
    // Subfolders are not looked into.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        files[name] = readFile(folder.filePath(name));
    }
    return files;
}

QString GameCommandsTest::writeStandInWine() {
    const QString record = root->filePath(QStringLiteral("record.txt"));
    const QString wine = root->filePath(QStringLiteral("bin/wine"));
    QDir(root->path()).mkpath(QStringLiteral("bin"));
    // The script writes the number of arguments, each argument, the working folder and WINEPREFIX
    // (or "unset"), one per line. It writes to a .tmp file and renames it at the end, so once the
    // record exists it is complete.
    writeFile(wine,
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$#\" \"$@\"; pwd; printf '%s\\n' \"${WINEPREFIX-unset}\"; }"
              " > '" +
                  record.toUtf8() + ".tmp' && mv '" + record.toUtf8() + ".tmp' '" +
                  record.toUtf8() + "'\n");
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(wine, QFile::permissions(wine) | QFile::ExeOwner);
    // Answers for the name "wine" alone. The path is captured by value because the lookup outlives
    // this method.
    setProgramLookup(
        [wine](const QString& name) { return name == QStringLiteral("wine") ? wine : QString(); });
    return record;
}

void GameCommandsTest::applyCopiesTheIncludedFiles_data() {
    QTest::addColumn<bool>("battle");
    QTest::addColumn<bool>("battleFs");
    QTest::addColumn<QStringList>("files");
    // The game's own battle.ini is kept as battle.ini.orig; battlefs.ini had no predecessor and
    // gets an .added marker instead. The names are in the order of the QMap keys, capitals before
    // small letters.
    QTest::newRow("both") << true << true
                          << QStringList{"SUN.EXE", "battle.ini", "battle.ini.orig", "battlefs.ini",
                                         "battlefs.ini.added"};
    QTest::newRow("Firestorm only")
        << false << true
        << QStringList{"SUN.EXE", "battle.ini", "battlefs.ini", "battlefs.ini.added"};
}

void GameCommandsTest::applyCopiesTheIncludedFiles() {
    QFETCH(bool, battle);
    QFETCH(bool, battleFs);
    QFETCH(QStringList, files);
    writeFile(root->filePath(QStringLiteral("game/battle.ini")), "GAME");
    openProject(battle, battleFs);

    trigger("ApplytoTiberianSun1");

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("Success!"));
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("Ravelin 2"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    const Folder after = game();
    QCOMPARE(after.keys(), files);
    // With Firestorm only, the game's battle.ini must still hold "GAME".
    QCOMPARE(after["battle.ini"], battle ? kOurs : QByteArray("GAME"));
    if (battleFs) {
        QCOMPARE(after["battlefs.ini"], kOursFs);
    }
}

void GameCommandsTest::removeAfterApplyRestoresTheGameFolder() {
    writeFile(root->filePath(QStringLiteral("game/SUN.EXE")), "MZ");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. Such bytes also show that the file is restored exactly. As battle.ini is absent, the
    // test covers both a replaced and an added file.
    writeFile(root->filePath(QStringLiteral("game/battlefs.ini")), QByteArray("\0\xffGAME", 6));
    const Folder before = game();
    openProject(true, true);

    // The tool buttons, as Accept and Load enable them, run the same commands.
    windows->rv2Form()->findChild<QToolButton*>(QStringLiteral("tbApplyChanges"))->click();
    // click() does nothing on a disabled button, so this also shows that openProject() enabled it.
    QCOMPARE(game()["battlefs.ini"], kOursFs);
    windows->rv2Form()->findChild<QToolButton*>(QStringLiteral("tbRemoveChanges"))->click();
    QCOMPARE(game(), before);
    // Nothing of ours left: Remove still succeeds.
    trigger("Removechanges1");
    QCOMPARE(game(), before);

    // One box each for Apply, Remove and the second Remove.
    QCOMPARE(dialogs->shown.size(), 3);
    for (const FakeDialogs::Shown& box : dialogs->shown) {
        QCOMPARE(box.text, QStringLiteral("Success!"));
    }
}

void GameCommandsTest::failedCopiesReachTheErrorBox() {
    // openProject() still says that the project includes battle.ini, so Apply tries to copy it and
    // fails.
    QFile::remove(root->filePath(QStringLiteral("work/battle.ini")));
    openProject(true, true);

    trigger("ApplytoTiberianSun1");

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("Cannot copy file \"%1\" to \"%2\". No such file or directory.")
                 .arg(root->filePath(QStringLiteral("work/battle.ini")),
                      root->filePath(QStringLiteral("game/battle.ini"))));
    // The other file went in all the same.
    QCOMPARE(game()["battlefs.ini"], kOursFs);
}

void GameCommandsTest::refusedWithoutAProjectOrAGameFile_data() {
    QTest::addColumn<QByteArray>("menuItem");
    QTest::addColumn<bool>("projectOpen");
    QTest::addColumn<QString>("gamePath");  // relative to the test folder
    QTest::addColumn<QString>("message");   // %game stands for the full game path
    const QString noProject = QStringLiteral(
        "No project is open. Create a project or load one with the File menu first.");
    const QString notFound = QStringLiteral(
        "The game \"%game\" was not found. Set the path to SUN.EXE in Settings, \"Editor\".");
    for (const char* item : {"ApplytoTiberianSun1", "Removechanges1"}) {
        const QByteArray name(item);
        // The game path is valid in this row, so the refusal can come only from the missing
        // project; the next two rows have a project and a wrong path.
        QTest::newRow(name + ", no project") << name << false << "game/SUN.EXE" << noProject;
        QTest::newRow(name + ", a folder") << name << true << "game" << notFound;
        QTest::newRow(name + ", a missing file") << name << true << "game/GAME.EXE" << notFound;
    }
}

// After Close, as before any project, nothing is copied or deleted; a folder
// as game path would put the files into the folder above it.
void GameCommandsTest::refusedWithoutAProjectOrAGameFile() {
    QFETCH(QByteArray, menuItem);
    QFETCH(bool, projectOpen);
    QFETCH(QString, gamePath);
    QFETCH(QString, message);
    writeFile(root->filePath(QStringLiteral("game/battle.ini")), "GAME");
    // With the marker that Apply leaves beside an added file, a Remove that went ahead would have
    // something to delete.
    writeFile(root->filePath(QStringLiteral("game/battle.ini.added")), "");
    const Folder before = game();
    openProject(true, true);
    // Must follow openProject(), which enables it.
    windows->rv2Form()->setSaveAsAndCloseEnabled(projectOpen);
    const QString fullPath = root->filePath(gamePath);
    setGamePath(fullPath);

    trigger(menuItem.constData());

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs->shown[0].text, QString(message).replace(QStringLiteral("%game"), fullPath));
    QCOMPARE(game(), before);
    // init() puts only folders here, so any file would be one copied to the wrong place.
    QCOMPARE(QDir(root->path()).entryList(QDir::Files), QStringList());
}

void GameCommandsTest::applyOfAProjectWithNeitherFileSaysSo() {
    writeFile(root->filePath(QStringLiteral("game/battle.ini")), "GAME");
    const Folder before = game();
    openProject(false, false);

    trigger("ApplytoTiberianSun1");

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("The project includes neither battle.ini nor battlefs.ini, so there "
                            "is nothing to apply."));
    // Having nothing to apply is reported as information, not with the Stop icon of the refusals.
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    QCOMPARE(game(), before);
}

void GameCommandsTest::anEmptyGamePathLeadsToTheSettings_data() {
    QTest::addColumn<QByteArray>("menuItem");
    QTest::newRow("apply") << QByteArray("ApplytoTiberianSun1");
    QTest::newRow("remove") << QByteArray("Removechanges1");
    QTest::newRow("run") << QByteArray("RunTiberianSun1");
}

void GameCommandsTest::anEmptyGamePathLeadsToTheSettings() {
    QFETCH(QByteArray, menuItem);
    // Needed for the "run" row: if wine were started in spite of the empty path, the record would
    // show it.
    const QString record = writeStandInWine();
    // Bare names would land in the current folder: make it the workspace.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root->filePath(QStringLiteral("work")));
    openProject(true, true);
    setGamePath(QString());

    trigger(menuItem.constData());
    // Done before the comparisons, because a failing QCOMPARE() returns at once and would leave
    // the process in a folder that cleanup() deletes.
    QDir::setCurrent(previous);

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("The game path is empty. Set the path to SUN.EXE in Settings, "
                            "\"Editor\"."));
    // Just the two files from init(): no .orig or .added file has appeared beside them.
    QCOMPARE(QDir(root->filePath(QStringLiteral("work"))).entryList(QDir::Files),
             (QStringList{"battle.ini", "battlefs.ini"}));
    QCOMPARE(readFile(root->filePath(QStringLiteral("work/battle.ini"))), kOurs);
    // A started program runs on its own, so its record could come late; the pause gives it time to
    // appear.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(record));
}

void GameCommandsTest::runStartsTheGameUnderWine_data() {
    QTest::addColumn<QString>("gameFolder");
    QTest::addColumn<QString>("prefix");
    // The prefix is the folder that holds drive_c, here pfx. The other row has no drive_c in its
    // path, so WINEPREFIX must stay unset.
    QTest::newRow("in a Wine prefix")
        << QStringLiteral("pfx/drive_c/Westwood/Sun") << QStringLiteral("pfx");
    QTest::newRow("outside a prefix") << QStringLiteral("Tiberian Sun") << QStringLiteral("unset");
}

void GameCommandsTest::runStartsTheGameUnderWine() {
    QFETCH(QString, gameFolder);
    QFETCH(QString, prefix);
    const QString record = writeStandInWine();
    // The script would inherit a value from the environment of the test run, and the row outside a
    // prefix would then fail.
    qunsetenv("WINEPREFIX");
    QVERIFY(QDir(root->path()).mkpath(gameFolder));
    const QString folder = root->filePath(gameFolder);
    writeFile(folder + QStringLiteral("/SUN.EXE"), "MZ");
    setGamePath(folder + QStringLiteral("/SUN.EXE"));

    trigger("RunTiberianSun1");

    QVERIFY(dialogs->shown.isEmpty());
    // The game starts as a separate process, so the record appears some time after trigger() has
    // returned.
    QTRY_VERIFY(QFile::exists(record));
    const QStringList lines = QString::fromUtf8(readFile(record)).split('\n');
    const QString expectedPrefix =
        prefix == QStringLiteral("unset") ? prefix : root->filePath(prefix);
    // One argument, the bare file name, with the game's folder as working folder. The last, empty
    // string comes from the line break that ends the record.
    QCOMPARE(lines, (QStringList{"1", "SUN.EXE", folder, expectedPrefix, QString()}));
}

void GameCommandsTest::runReportsWhatPreventedTheStart_data() {
    QTest::addColumn<QString>("wine");  // what the lookup finds, in the temporary folder
    QTest::addColumn<QString>("gamePath");
    QTest::addColumn<QString>("message");
    QTest::newRow("no wine") << QString() << QStringLiteral("game/SUN.EXE")
                             << QStringLiteral(
                                    "Tiberian Sun is a Windows program and needs Wine "
                                    "to run here, but the program \"wine\" was not "
                                    "found. Install Wine and try again.");
    // Nothing creates bin/gone, so the lookup succeeds but the start fails. The message stops
    // before the reason, which the test leaves open.
    QTest::newRow("a wine that cannot start")
        << QStringLiteral("bin/gone") << QStringLiteral("game/SUN.EXE")
        << QStringLiteral("Cannot start \"%path\" with \"%wine\". ");
    QTest::newRow("no game") << QStringLiteral("bin/wine") << QStringLiteral("game/GAME.EXE")
                             << QStringLiteral(
                                    "The game \"%path\" was not found. Set the path "
                                    "to SUN.EXE in Settings, \"Editor\".");
    QTest::newRow("a folder, not the game")
        << QStringLiteral("bin/wine") << QStringLiteral("game/")
        << QStringLiteral(
               "The game path \"%path\" names a folder, not the game. Set the path to "
               "SUN.EXE in Settings, \"Editor\".");
}

void GameCommandsTest::runReportsWhatPreventedTheStart() {
    QFETCH(QString, wine);
    QFETCH(QString, gamePath);
    QFETCH(QString, message);
    const QString record = writeStandInWine();
    const QString found = wine.isEmpty() ? QString() : root->filePath(wine);
    // Replaces the lookup that writeStandInWine() has just set, so it must come after that call.
    // An empty result means that wine was not found.
    setProgramLookup([found](const QString&) { return found; });
    writeFile(root->filePath(QStringLiteral("game/SUN.EXE")), "MZ");
    // Joined as text, so the slash at the end of "game/" stays and the path still names a folder.
    const QString path = root->path() + '/' + gamePath;
    setGamePath(path);

    trigger("RunTiberianSun1");

    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Stop);
    message.replace(QStringLiteral("%path"), path).replace(QStringLiteral("%wine"), found);
    // Only the beginning is compared, because one row leaves out the reason that follows; on
    // failure the full text is printed.
    QVERIFY2(dialogs->shown[0].text.startsWith(message), qPrintable(dialogs->shown[0].text));
    QTest::qWait(100);
    // In the rows with bin/wine the script does work, so a start in spite of the wrong game path
    // would have left a record.
    QVERIFY(!QFile::exists(record));
}

QTEST_MAIN(GameCommandsTest)
#include "game_commands_test.moc"
