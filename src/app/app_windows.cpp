#include "app/app_windows.h"

#include <QApplication>
#include <QIcon>

#include "app/quitdialogform.h"
#include "app/rv2form.h"
#include "app/splashform.h"
#include "project/newform.h"
#include "settings/rv2sets.h"
#include "settings/viewform.h"

AppWindows::AppWindows(rv2::SettingsStore& store, Dialogs& dialogs, std::function<void()> terminate)
    : splashForm_(std::make_unique<TsplashForm>(store, dialogs, *this, terminate)),
      rv2Form_(std::make_unique<Trv2Form>(store, dialogs, *this)),
      rv2sets_(std::make_unique<Trv2sets>(store, dialogs, rv2Form_.get(), terminate)),
      newForm_(std::make_unique<TnewForm>(rv2Form_->projectCommands(), dialogs)),
      quitDialogForm_(std::make_unique<TquitDialogForm>(rv2Form_.get(), terminate)),
      viewForm_(std::make_unique<TviewForm>(store, dialogs, rv2Form_->Quickruntoolbar1(),
                                            rv2Form_->Hinttoolbar1())) {}

AppWindows::~AppWindows() = default;

void AppWindows::setUpApplication() {
    // The title alone: a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Ravelin 2"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ravelin2.svg")));
    // Ties the windows to the installed desktop entry, whose icon the desktop shows for them.
    QApplication::setDesktopFileName(QStringLiteral("io.github.ravelin2.ravelin2"));
    // Only the splash screen, the primary window, ends the program when closed.
    QApplication::setQuitOnLastWindowClosed(false);
}
