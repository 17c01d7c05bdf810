#include <QApplication>
#include <QIcon>

#include "app_windows.h"
#include "forms.h"
#include "splashform.h"
#include "user_settings_store.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title alone: a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Ravelin 2"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ravelin2.svg")));
    // Only the splash screen, the primary window, ends the program when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<rv2::SettingsStore> store = rv2::userSettingsStore();
    QtDialogs dialogs;
    AppWindows windows(*store, dialogs, [] { QCoreApplication::exit(0); });
    showForm(windows.splashForm());
    return QApplication::exec();
}
