#include "app/splashform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "app/app_windows.h"
#include "app/rv2form.h"
#include "app/splash_picture.h"
#include "settings/rv2sets.h"
#include "ui/command.h"
#include "ui/forms.h"

namespace {

constexpr QSize kSplashSize(320, 240);
constexpr int kSplashMilliseconds = 2000;

// Sharp at two device pixels per pixel and above, drawn unscaled at one.
QPixmap splashPicture(qreal ratio) {
    const PngData& png = kSplashPng[ratio > 1 ? 1 : 0];
    QPixmap picture;
    picture.loadFromData(png.bytes, static_cast<uint>(png.size), "PNG");
    picture.setDevicePixelRatio(ratio > 1 ? 2 : 1);
    return picture;
}

}  // namespace

TsplashForm::TsplashForm(rv2::SettingsStore& store, Dialogs& dialogs, AppWindows& windows,
                         std::function<void()> terminate)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint),
      store_(store),
      dialogs_(dialogs),
      windows_(windows),
      terminate_(std::move(terminate)) {
    setObjectName(QStringLiteral("splashForm"));
    setWindowTitle(QStringLiteral("Ravelin 2 - splash screen"));
    setFixedSize(kSplashSize);

    splashImg_ = new QLabel(this);
    splashImg_->setObjectName(QStringLiteral("splashImg"));
    splashImg_->setGeometry(QRect(QPoint(0, 0), kSplashSize));
    splashImg_->setPixmap(splashPicture(screen()->devicePixelRatio()));

    splashTimer_ = new QTimer(this);
    splashTimer_->setObjectName(QStringLiteral("splashTimer"));
    splashTimer_->setInterval(kSplashMilliseconds);
    connectCommand(splashTimer_, &QTimer::timeout, dialogs_, [this] { return splashTimerTimer(); });
    splashTimer_->start();

    centreOnScreen(this);
}

rv2::Status TsplashForm::splashTimerTimer() {
    // Made at the latest now, should the splash screen never have been on screen.
    windows_.createWindows();
    if (!store_.keyExists()) {
        // Stopped first: the box below keeps the event loop running.
        splashTimer_->stop();
        dialogs_.message(QStringLiteral("Please check Ravelin settings."),
                         QStringLiteral("Settings not found."), Dialogs::Icon::Warning);
        showForm(windows_.rv2sets());
    }
    hide();
    if (store_.keyExists()) {
        // Stored settings take effect before the main window is first seen.
        windows_.rv2sets()->loadStoredSilently();
        windows_.rv2Form()->applyStoredBars();
        showForm(windows_.rv2Form());
    }
    splashTimer_->stop();
    store_.end();
    return {};
}

void TsplashForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    terminate_();
}
