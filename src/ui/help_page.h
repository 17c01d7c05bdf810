#pragma once

#include <QString>
#include <functional>

class QObject;

// The main help page for the program at `executablePath`: help/MainHelp.html
// beside the executable, or in ../share/ravelin2/help as installed. Empty when
// neither exists.
QString findHelpPage(const QString& executablePath);

// Opens `page` in the desktop's program for web pages and returns at once.
// `failed` runs later, on the event loop, if the page cannot be shown: no
// xdg-open on the search path, or no program that xdg-open could find for it.
// Nothing runs once `context` is destroyed.
void openHelpPage(const QString& page, QObject* context, std::function<void()> failed);

// What the warning says when a help page cannot be shown, naming the page.
QString helpPageNotOpenedText(const QString& page);
