#pragma once

#include <QWidget>

#include "core/result.h"
#include "core/settings_store.h"
#include "ui/dialogs.h"

class AppWindows;
class QCloseEvent;
class QLabel;
class QTimer;

// The splash screen and primary window: shown when the event loop starts, it
// hands over to the main window, or on a first run to the Editor settings,
// once its timer fires. Closing it ends the program.
class TsplashForm : public QWidget {
    Q_OBJECT

public:
    TsplashForm(rv2::SettingsStore& store, Dialogs& dialogs, AppWindows& windows,
                std::function<void()> terminate);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    rv2::Status splashTimerTimer();

private:
    rv2::SettingsStore& store_;
    Dialogs& dialogs_;
    AppWindows& windows_;
    std::function<void()> terminate_;
    QLabel* splashImg_;
    QTimer* splashTimer_;
};
