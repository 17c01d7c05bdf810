/*
 * Turns the program's arguments into one decision, answers on the terminal those that need no
 * window, and puts off opening a named project until the main form is up. The list from
 * argumentsOf goes through parseCommandLine, which prints nothing and only returns a CommandLine.
 * Its action then decides between answerCommandLine and, for a start with a path,
 * loadProjectWhenShown.
 */
#include "app/command_line.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "app/rv2form.h"
#include "project/project_commands.h"
#include "ui/command.h"

namespace {

constexpr char kHelp[] =
    R"(usage: ravelin2 [PROJECT.rv]
       ravelin2 --help | --version

Edits the campaign lists of Tiberian Sun (battle.ini) and Firestorm
(battlefs.ini). Given a project file, opens it once the program has started,
as "Load project..." does.

  -h, --help   print this help and exit
  --version    print the version and exit

Exit status: 0 done, 2 wrong command line.
)";

// Runs the load once, after the window's first show has been handled.
class LoadOnFirstShow : public QObject {
public:
    LoadOnFirstShow(Trv2Form& form, Dialogs& dialogs, QString path)
        : QObject(&form), form_(form), dialogs_(dialogs), path_(std::move(path)) {
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::Show) {
            // Removed before the load is queued, so that a second Show event cannot queue another
            // one.
            form_.removeEventFilter(this);
            // Runs from the event loop once this Show event is done; with `this` as context, the
            // call is dropped if the form is destroyed first.
            QTimer::singleShot(0, this, [this] {
                runCommand(dialogs_,
                           [this] { return form_.projectCommands().loadProjectFile(path_); });
                deleteLater();
            });
        }
        return false;
    }

private:
    Trv2Form& form_;
    Dialogs& dialogs_;
    QString path_;
};

}  // namespace

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    // The words after "--" are file names, whatever they look like.
    const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
    // Only the first "--" splits: "-- -a.rv" leaves no words and one file, "-a.rv".
    const QStringList words = dashes < 0 ? arguments : arguments.first(dashes);
    const QStringList afterDashes = dashes < 0 ? QStringList() : arguments.mid(dashes + 1);
    if (words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"))) {
        return {CommandLine::Action::PrintHelp, {}, {}};
    }
    if (words.contains(QStringLiteral("--version"))) {
        return {CommandLine::Action::PrintVersion, {}, {}};
    }
    for (const QString& word : words) {
        if (word.startsWith(QLatin1Char('-'))) {
            return {
                CommandLine::Action::Refuse, {}, QStringLiteral("unknown option \"%1\"").arg(word)};
        }
    }
    const QStringList files = words + afterDashes;
    // Files on both sides of "--" count together: "a.rv -- b.rv" is refused with "not 2".
    if (files.size() > 1) {
        return {CommandLine::Action::Refuse,
                {},
                QStringLiteral("one project at a time, not %1").arg(files.size())};
    }
    // Absolute, so that the workspace does not depend on the current folder.
    return {CommandLine::Action::Start,
            files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath(),
            {}};
}

int answerCommandLine(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandLine::Action::PrintHelp:
            std::fputs(kHelp, stdout);
            return 0;
        case CommandLine::Action::PrintVersion:
            std::fputs("ravelin2 " RAVELIN2_VERSION "\n", stdout);
            return 0;
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "ravelin2: %s\nTry \"ravelin2 --help\" for more.\n",
                         commandLine.problem.toLocal8Bit().constData());
            return 2;
        // Prints nothing and also gives 0, so the caller must tell a start by the action, not by
        // the status.
        case CommandLine::Action::Start:
            break;
    }
    return 0;
}

void loadProjectWhenShown(Trv2Form& form, Dialogs& dialogs, const QString& path) {
    // Call this before the form is shown: a Show event already delivered is not seen, and the load
    // would wait for the next one.
    new LoadOnFirstShow(form, dialogs, path);
}
