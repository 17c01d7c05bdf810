#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// The font of every window and its controls: Tahoma, 11 pixels high.
QFont formFont();

// Places a window in the middle of its screen; done once, when the window is
// created, so that it keeps the place where the user leaves it.
void centreOnScreen(QWidget* window);

// Makes a window visible and brings it to the front; a visible window is only
// brought to the front.
void showForm(QWidget* window);

// Lets Enter press the focused push button of a window that is not a dialog
// class, as it would in a dialog.
void pressFocusedButtonOnEnter(QWidget* window);

// An SVG picture drawn at `size` logical pixels, sharp on `window`'s screen.
QPixmap svgPixmap(const QString& file, QSize size, const QWidget* window);
