#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>
#include <QWidget>

// Sends `window` the close request that the window system sends for its close
// box or Alt+F4; true when the window accepts it. (Hiding an accepted window is
// the window system's part and does not happen here.)
inline bool requestCloseAsTheWindowSystem(QWidget* window) {
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    // sendEvent() would clear the flag again.
    QApplication::instance()->notify(window, &request);
    return request.isAccepted();
}
