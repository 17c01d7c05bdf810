/*
 * Checks how the program reads its arguments and how it opens a project named there. parse() runs
 * a table of argument lists through parseCommandLine() and compares action, path and problem text.
 * The other test writes a project to a temporary folder, shows the splash screen with a callback
 * that loads it, and reads the window title twice: while the splash screen is up, and after its
 * timer has been cut short.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/app_windows.h"
#include "app/command_line.h"
#include "app/rv2form.h"
#include "app/splashform.h"
#include "campaign/battle_panel.h"
#include "campaign/battlefs_panel.h"
#include "fake_dialogs.h"
#include "settings_fake_store.h"
#include "ui/forms.h"

// Test tables keep their cells by meta-type, so the enum has to be declared to Qt before
// addColumn<Action>() uses it.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void projectOpensOnceTheMainWindowShows_data();
    void projectOpensOnceTheMainWindowShows();
};

void CommandLineTest::initTestCase() {
    AppWindows::setUpApplication();
}

void CommandLineTest::parse_data() {
    using Action = CommandLine::Action;
    // QFETCH() finds the cells by these names, so names and types must match those in parse().
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("projectPath");  // relative to the current folder
    QTest::addColumn<QString>("problem");
    QTest::newRow("nothing") << QStringList() << Action::Start << QString() << QString();
    QTest::newRow("a project") << QStringList{"a.rv"} << Action::Start << "a.rv" << QString();
    QTest::newRow("--help") << QStringList{"--help"} << Action::PrintHelp << QString() << QString();
    QTest::newRow("-h after a project")
        << QStringList{"a.rv", "-h"} << Action::PrintHelp << QString() << QString();
    QTest::newRow("--help wins over a wrong option")
        << QStringList{"--bogus", "--help"} << Action::PrintHelp << QString() << QString();
    QTest::newRow("--version") << QStringList{"--version"} << Action::PrintVersion << QString()
                               << QString();
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << Action::Refuse << QString() << "unknown option \"--bogus\"";
    QTest::newRow("two projects") << QStringList{"a.rv", "b.rv"} << Action::Refuse << QString()
                                  << "one project at a time, not 2";
    // After -- nothing counts as an option, so --help is a file name here and the action stays
    // Start.
    QTest::newRow("a name after -- that looks like an option")
        << QStringList{"--", "--help"} << Action::Start << "--help" << QString();
    QTest::newRow("one name on each side of --")
        << QStringList{"a.rv", "--", "b.rv"} << Action::Refuse << QString()
        << "one project at a time, not 2";
}

void CommandLineTest::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, projectPath);
    QFETCH(QString, problem);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.action, action);
    // With /tmp as the current folder, a.rv must come back as /tmp/a.rv; rows without a path
    // expect an empty one.
    QCOMPARE(parsed.projectPath,
             projectPath.isEmpty() ? QString() : QDir::current().absoluteFilePath(projectPath));
    QCOMPARE(parsed.problem, problem);
}

void CommandLineTest::projectOpensOnceTheMainWindowShows_data() {
    QTest::addColumn<QByteArray>("content");  // of proj.rv; empty for no file
    QTest::addColumn<bool>("battle");
    QTest::addColumn<bool>("battleFs");
    // The first line of a project names the Tiberian Sun list and the second the Firestorm list;
    // null leaves that editor disabled.
    QTest::newRow("both files") << QByteArray("battle.ini\r\nbattlefs.ini\r\nnull\r\nnull\r\n")
                                << true << true;
    QTest::newRow("Tiberian Sun alone")
        << QByteArray("battle.ini\r\nnull\r\nnull\r\nnull\r\n") << true << false;
    QTest::newRow("missing file") << QByteArray() << false << false;
}

void CommandLineTest::projectOpensOnceTheMainWindowShows() {
    QFETCH(QByteArray, content);
    QFETCH(bool, battle);
    QFETCH(bool, battleFs);
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("proj.rv"));
    if (!content.isEmpty()) {
        // Both lists are written even if the project names one, so a disabled button follows from
        // the project's text and not from a missing list.
        for (const QString& name : {QStringLiteral("battle.ini"), QStringLiteral("battlefs.ini")}) {
            QFile list(folder.filePath(name));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[Battles]\r\n1=GDI1\r\n\r\n[GDI1]\r\nCD=0\r\nScenario=GDI1A.MAP\r\n");
        }
        QFile file(project);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    FakeSettingsStore store;
    store.exists = true;
    FakeDialogs dialogs;
    AppWindows windows(store, dialogs, [] {});
    // The form is fetched inside the callback because it need not exist yet at this call; the next
    // line waits for it.
    windows.showSplash([&] { loadProjectWhenShown(*windows.rv2Form(), dialogs, project); });
    QTRY_VERIFY(windows.rv2Form());
    Trv2Form* form = windows.rv2Form();
    // Runs the event loop for a moment, so that a load coming too early would show in the title.
    QTest::qWait(50);
    // Nothing opens while the splash screen is up.
    QCOMPARE(form->windowTitle(), QStringLiteral("Ravelin 2"));

    auto* splashTimer = windows.splashForm()->findChild<QTimer*>(QStringLiteral("splashTimer"));
    QVERIFY(splashTimer);
    // An active QTimer restarts with the new interval, so the splash screen's wait shrinks to
    // about 1 ms.
    splashTimer->setInterval(1);
    QTRY_COMPARE(form->windowTitle(), QStringLiteral("Ravelin 2 - proj.rv"));
    QVERIFY(form->isVisible());
    QCOMPARE(form->projectPath(), project);
    QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("tbEditTS"))->isEnabled(), battle);
    QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("tbEditFS"))->isEnabled(), battleFs);
    // At most one panel shows: with both files, battle && !battleFs is false and the Firestorm
    // panel is the visible one.
    QCOMPARE(form->battlePanel()->isVisible(), battle && !battleFs);
    QCOMPARE(form->battlefsPanel()->isVisible(), battleFs);
    if (content.isEmpty()) {
        // As Load says it: the error box names the file.
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown[0].text.startsWith(QStringLiteral("Cannot open file \"") + project),
                 qPrintable(dialogs.shown[0].text));
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Stop);
    } else {
        QVERIFY(dialogs.shown.isEmpty());
    }
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
