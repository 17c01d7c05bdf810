#pragma once

#include <QWidget>
#include <functional>

class QCloseEvent;

// Asks whether to quit. Not modal: only the main window is disabled while it asks.
class TquitDialogForm : public QWidget {
    Q_OBJECT

public:
    // `terminate` ends the program without closing any window.
    TquitDialogForm(QWidget* mainWindow, std::function<void()> terminate);

protected:
    // Yes and No are the only ways out; the window system's close is refused.
    void closeEvent(QCloseEvent* event) override;

private slots:
    // These cannot fail, so they need no error box.
    void Button1Click();
    void Button2Click();

private:
    QWidget* mainWindow_;
    std::function<void()> terminate_;
};
