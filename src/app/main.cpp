/*
 * Answers help, version and other command lines that do not ask for a start, then exits. Otherwise
 * it creates the settings store, the dialogs and the windows, shows the splash screen and runs the
 * event loop until exit(0) is called.
 */
#include <QApplication>

#include "app/app_windows.h"
#include "app/command_line.h"
#include "platform/user_settings_store.h"

int main(int argc, char* argv[]) {
    // Help and version need no display: answered before Qt looks for one.
    if (const CommandLine early = parseCommandLine(argumentsOf(argc, argv));
        early.action == CommandLine::Action::PrintHelp ||
        early.action == CommandLine::Action::PrintVersion) {
        return answerCommandLine(early);
    }
    QApplication application(argc, argv);
    // Without the options that Qt has taken.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.action != CommandLine::Action::Start) {
        return answerCommandLine(commandLine);
    }
    AppWindows::setUpApplication();
    // Declared before the windows, as are the dialogs, so both outlive the windows that are given
    // references to them.
    std::unique_ptr<rv2::SettingsStore> store = rv2::userSettingsStore();
    QtDialogs dialogs;
    AppWindows windows(*store, dialogs, [] { QCoreApplication::exit(0); });
    windows.showSplash([&] {
        if (!commandLine.projectPath.isEmpty()) {
            loadProjectWhenShown(*windows.rv2Form(), dialogs, commandLine.projectPath);
        }
    });
    return QApplication::exec();
}
