#pragma once

#include <QString>

// The main help page for the program at `executablePath`: help/MainHelp.html
// beside the executable, or in ../share/ravelin2/help as installed. Empty when
// neither exists.
QString findHelpPage(const QString& executablePath);
