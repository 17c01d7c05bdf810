#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QGroupBox;
class QWidget;

// The font of every window and its controls: Tahoma, 11 pixels high.
QFont formFont();

// Places a window in the middle of its screen; done once, when the window is
// created, so that it keeps the place where the user leaves it.
void centreOnScreen(QWidget* window);

// Makes a window visible and brings it to the front; a visible window is only
// brought to the front.
void showForm(QWidget* window);

// A dialog frame with its title and no buttons: Qt's window flags ask for it,
// but on X11 they leave every function to the window manager, which then draws
// close, minimise and maximise buttons. Window managers that honour the Motif
// hints (KWin, Mutter, Xfwm) then offer only moving; openbox draws its buttons
// all the same, so the window's close request must still be handled.
void keepOnlyTheTitle(QWidget* window);

// Gives a window that is not a dialog class a dialog's keys: Enter presses the
// focused push button, Escape clicks `cancelButton`.
void connectDialogKeys(QWidget* window, QAbstractButton* cancelButton);

// A group box docked to the full width of its window, its frame kept off the
// window's edges by a small margin on each side.
QGroupBox* addDockedGroupBox(QWidget* window, const char* name, const QString& caption, int top,
                             int height);

// An SVG picture drawn at `size` logical pixels, sharp on `window`'s screen.
QPixmap svgPixmap(const QString& file, QSize size, const QWidget* window);
