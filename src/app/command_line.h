#pragma once

#include <QString>
#include <QStringList>

class Dialogs;
class Trv2Form;

// What the command line of ravelin2 asks for.
struct CommandLine {
    enum class Action { Start, PrintHelp, PrintVersion, Refuse };
    Action action = Action::Start;
    QString projectPath;  // Start: the project to open once started, or empty
    QString problem;      // Refuse: what is wrong with the command line
};

// The arguments after the program's name, as main receives them.
QStringList argumentsOf(int argc, char* argv[]);

// Reads the arguments after the program's name. --help and --version win over
// anything else before "--", so that they work before Qt has taken its own options.
CommandLine parseCommandLine(const QStringList& arguments);

// Prints what a PrintHelp, PrintVersion or Refuse command line asks for and
// gives the exit status: 0, or 2 for a wrong command line.
int answerCommandLine(const CommandLine& commandLine);

// Opens the project at `path` as Load project does, once `form` is first shown.
void loadProjectWhenShown(Trv2Form& form, Dialogs& dialogs, const QString& path);
