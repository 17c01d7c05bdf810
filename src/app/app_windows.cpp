#include "app/app_windows.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "app/quitdialogform.h"
#include "app/rv2form.h"
#include "app/splashform.h"
#include "project/newform.h"
#include "settings/rv2sets.h"
#include "settings/viewform.h"
#include "ui/forms.h"

namespace {

// Runs `then` once, right after the window's first exposure has been painted.
class AfterFirstExposure final : public QObject {
public:
    AfterFirstExposure(QWindow* window, std::function<void()> then)
        : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the window paints itself when this event is handled.
            QTimer::singleShot(0, this, [this] {
                then_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
};

}  // namespace

AppWindows::AppWindows(rv2::SettingsStore& store, Dialogs& dialogs, std::function<void()> terminate)
    : store_(store),
      dialogs_(dialogs),
      terminate_(std::move(terminate)),
      splashForm_(std::make_unique<TsplashForm>(store, dialogs, *this, terminate_)) {}

AppWindows::~AppWindows() = default;

void AppWindows::showSplash(std::function<void()> created) {
    created_ = std::move(created);
    splashForm_->winId();
    new AfterFirstExposure(splashForm_->windowHandle(), [this] { createWindows(); });
    showForm(splashForm_.get());
}

void AppWindows::createWindows() {
    if (rv2Form_) {
        return;
    }
    // Drawn from its SVG only now, so as not to hold up the splash screen.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ravelin2.svg")));
    rv2Form_ = std::make_unique<Trv2Form>(store_, dialogs_, *this);
    rv2sets_ = std::make_unique<Trv2sets>(store_, dialogs_, rv2Form_.get(), terminate_);
    newForm_ = std::make_unique<TnewForm>(rv2Form_->projectCommands(), dialogs_);
    quitDialogForm_ = std::make_unique<TquitDialogForm>(rv2Form_.get(), terminate_);
    viewForm_ = std::make_unique<TviewForm>(store_, dialogs_, rv2Form_->Quickruntoolbar1(),
                                            rv2Form_->Hinttoolbar1());
    if (created_) {
        created_();
    }
}

void AppWindows::setUpApplication() {
    // The title alone: a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Ravelin 2"));
    // Ties the windows to the installed desktop entry, whose icon the desktop shows for them.
    QApplication::setDesktopFileName(QStringLiteral("io.github.ravelin2.ravelin2"));
    // Only the splash screen, the primary window, ends the program when closed.
    QApplication::setQuitOnLastWindowClosed(false);
}
