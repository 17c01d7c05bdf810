#pragma once

#include <QString>
#include <functional>

#include "core/filesystem.h"
#include "core/project_file.h"
#include "core/result.h"
#include "ui/dialogs.h"

// Finds a program by name on the search path: its full path, or empty.
using ProgramLookup = std::function<QString(const QString& name)>;

// Replaces how Run finds "wine" (tests use a stand-in); an empty lookup restores
// the search of the PATH.
void setProgramLookup(ProgramLookup lookup);

// The project as Apply and Remove see it: whether one is open (from New or
// Load until Close), its path and what it includes.
struct OpenProject {
    bool open = false;
    QString path;
    rv2::ProjectIncludes includes;
};

// Apply changes: copies the workspace copies of the included files into the folder
// of the game path and says "Success!"; the error names every file that failed.
// Refused with no project open or a game path that names no existing file; a
// project that includes neither file is told so.
rv2::Status applyChanges(Dialogs& dialogs, rv2::FileSystem& fs, const OpenProject& project,
                         const QString& gamePath);

// Remove changes: takes the files that Apply put into the game folder out again,
// putting back the game's own, and says "Success!". Refused as Apply is.
rv2::Status removeChanges(Dialogs& dialogs, rv2::FileSystem& fs, bool projectOpen,
                          const QString& gamePath);

// Run Tiberian Sun: starts the game in its folder, under Wine where the game is
// not native, and returns at once; the started game is not watched.
rv2::Status runGame(rv2::FileSystem& fs, const QString& gamePath);
