#pragma once

#include <QString>
#include <functional>

#include "core/project_file.h"
#include "core/result.h"
#include "ui/dialogs.h"

// Finds a program by name on the search path: its full path, or empty.
using ProgramLookup = std::function<QString(const QString& name)>;

// Replaces how Run finds "wine" (tests use a stand-in); an empty lookup restores
// the search of the PATH.
void setProgramLookup(ProgramLookup lookup);

// Apply changes: copies the workspace copies of the included files into the folder
// of the game path and says "Success!"; the error names every file that failed.
rv2::Status applyChanges(Dialogs& dialogs, const QString& projectPath, const QString& gamePath,
                         rv2::ProjectIncludes includes);

// Remove changes: takes the files that Apply put into the game folder out again,
// putting back the game's own, and says "Success!".
rv2::Status removeChanges(Dialogs& dialogs, const QString& gamePath);

// Run Tiberian Sun: starts the game in its folder, under Wine where the game is
// not native, and returns at once; the started game is not watched.
rv2::Status runGame(const QString& gamePath);
