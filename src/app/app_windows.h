#pragma once

#include <functional>
#include <memory>

#include "core/settings_store.h"
#include "ui/dialogs.h"

class TsplashForm;
class Trv2Form;
class Trv2sets;
class TnewForm;
class TquitDialogForm;
class TviewForm;

// The six windows of a run, created hidden in a fixed order and kept until the
// process ends. Each window reaches the others through this object.
class AppWindows {
public:
    // Creates the splash screen; `terminate` ends the event loop, closing no window.
    AppWindows(rv2::SettingsStore& store, Dialogs& dialogs, std::function<void()> terminate);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // The application's title and its primary-window rule; set once, before the
    // windows are created. The icon comes with the windows after the splash.
    static void setUpApplication();

    // Shows the splash screen, and creates the other windows as soon as the
    // event loop has put it on screen, so that it shows at once; `created` runs
    // once they exist.
    void showSplash(std::function<void()> created);
    // Creates the other five windows, hidden, in their order; done once.
    void createWindows();

    TsplashForm* splashForm() const { return splashForm_.get(); }
    Trv2Form* rv2Form() const { return rv2Form_.get(); }
    Trv2sets* rv2sets() const { return rv2sets_.get(); }
    TnewForm* newForm() const { return newForm_.get(); }
    TquitDialogForm* quitDialogForm() const { return quitDialogForm_.get(); }
    TviewForm* viewForm() const { return viewForm_.get(); }

private:
    rv2::SettingsStore& store_;
    Dialogs& dialogs_;
    std::function<void()> terminate_;
    std::function<void()> created_;
    // Declared in creation order; destroyed in the reverse one.
    std::unique_ptr<TsplashForm> splashForm_;
    std::unique_ptr<Trv2Form> rv2Form_;
    std::unique_ptr<Trv2sets> rv2sets_;
    std::unique_ptr<TnewForm> newForm_;
    std::unique_ptr<TquitDialogForm> quitDialogForm_;
    std::unique_ptr<TviewForm> viewForm_;
};
