#include <QApplication>

#include "app/app_windows.h"
#include "platform/user_settings_store.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    AppWindows::setUpApplication();
    std::unique_ptr<rv2::SettingsStore> store = rv2::userSettingsStore();
    QtDialogs dialogs;
    AppWindows windows(*store, dialogs, [] { QCoreApplication::exit(0); });
    windows.showSplash();
    return QApplication::exec();
}
