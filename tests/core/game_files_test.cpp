/*
 * Checks that campaign list files are copied into a game folder and taken out again without losing
 * the game's own. The tests work on real files under one root folder: they fill the game folder,
 * apply or remove, and compare the whole folder with an expected map of names to contents. Those
 * maps show the bookkeeping that removal relies on: a backup where the game had a file, a note
 * where it had none. Failures come from the state of the disk or from file services that refuse
 * chosen steps.
 */
#include "core/game_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/system_filesystem.h"
#include "test_files.h"

namespace rv2 {
namespace {

using Folder = std::map<std::string, std::string>;

// The system's file services, with the copies onto chosen targets failing.
class FailingCopies final : public FileSystem {
public:
    // Full target paths, compared as plain strings, so each must be spelled exactly as the code
    // under test builds it. Empty means that no copy is made to fail.
    std::set<std::string> failingTargets;

    IoStatus read(const std::string& path, FileBytes& bytes) override {
        return systemFileSystem().read(path, bytes);
    }
    IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                     NewFileMode mode) override {
        return systemFileSystem().replace(path, pieces, mode);
    }
    IoStatus checkWritable(const std::string& path) override {
        return systemFileSystem().checkWritable(path);
    }
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override {
        return systemFileSystem().lock(path, held);
    }
    IoStatus copy(const std::string& from, const std::string& to) override {
        // Refused before anything reaches the disk, so the target keeps what it had. The source
        // plays no part, which lets a test fail the backup step and the copy step of the same file
        // separately.
        if (failingTargets.contains(to)) {
            return IoStatus::failure("Input/output error");
        }
        return systemFileSystem().copy(from, to);
    }
    IoStatus remove(const std::string& path) override { return systemFileSystem().remove(path); }
    bool isFile(const std::string& path) override { return systemFileSystem().isFile(path); }
    IoStatus makeFolder(const std::string& path) override {
        return systemFileSystem().makeFolder(path);
    }
};

// A workspace with both campaign list files and a game folder beside it. The
// game's SUN.EXE is there in every case and left out of the listings.
class GameFiles : public ::testing::Test {
protected:
    // The two lists differ in content, so a copy that mixes them up shows in the comparison.
    GameFiles() {
        std::filesystem::create_directory(root.path() / "work");
        resetGame();
        root.write("work/battle.ini", "[Battles]\r\n1=OURS\r\n");
        root.write("work/battlefs.ini", "[Battles]\r\n1=OURSFS\r\n");
    }

    // Clears everything, backups and notes included, so that one case cannot affect the next.
    // SUN.EXE is written again because applying and removing refuse a game path that names no
    // file.
    void resetGame() {
        std::filesystem::remove_all(root.path() / "game");
        std::filesystem::create_directory(root.path() / "game");
        root.write("game/SUN.EXE", "MZ");
    }

    // Adds to what the folder holds and clears nothing; call resetGame first for a clean start.
    void fillGame(const Folder& files) {
        for (const auto& [name, bytes] : files) {
            root.write("game/" + name, bytes);
        }
    }
    // Takes in every entry but SUN.EXE, so a comparison also catches a stray note, backup or
    // half-made file. A subfolder appears as "<folder>", without its contents.
    Folder game() const {
        Folder files;
        for (const auto& entry : std::filesystem::directory_iterator(root.path() / "game")) {
            const std::string name = entry.path().filename().string();
            if (name == "SUN.EXE") {
                continue;
            }
            files[name] = entry.is_directory() ? "<folder>" : root.read("game/" + name);
        }
        return files;
    }
    Status apply(ProjectIncludes includes) {
        return applyToGame(fs, projectPath, gamePath, includes);
    }
    Status remove() { return removeFromGame(fs, gamePath); }

    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // paths are built from root.
    TempDir root;
    FailingCopies fs;
    const std::string projectPath = root.file("work/proj.rv");
    const std::string gamePath = root.file("game/SUN.EXE");
    const std::string ours = "[Battles]\r\n1=OURS\r\n";
    const std::string oursFs = "[Battles]\r\n1=OURSFS\r\n";
};

const std::string kAdded = std::string(kAddedSuffix);
const std::string kBackup = std::string(kBackupSuffix);

TEST_F(GameFiles, ApplyCopiesTheIncludedFilesAndKeepsTheGamesOwn) {
    struct Case {
        const char* name;
        ProjectIncludes includes;
        Folder before;
        Folder after;
    };
    // Compared byte for byte, so a change of the wording has to be made here as well. The text
    // speaks of "the same name" and names no file, which lets one note serve both lists.
    const std::string note =
        "Marks the campaign list file of the same name, without \".added\", as put here by "
        "Ravelin 2 in a game folder that had none. Remove changes deletes both.\r\n";
    // The includes flags stand for battle.ini and battlefs.ini, in that order. In the fourth case
    // "OLD OURS" is an earlier copy and the backup already holds "GAME"; backing up again would
    // replace the only copy of the game's own file. In the fifth the note tells that the game had
    // no such file, so there is nothing to back up.
    const Case cases[] = {
        {"both into an empty folder",
         {true, true},
         {},
         {{"battle.ini", ours},
          {"battle.ini" + kAdded, note},
          {"battlefs.ini", oursFs},
          {"battlefs.ini" + kAdded, note}}},
        {"only Firestorm leaves battle.ini alone",
         {false, true},
         {{"battle.ini", "GAME"}},
         {{"battle.ini", "GAME"}, {"battlefs.ini", oursFs}, {"battlefs.ini" + kAdded, note}}},
        {"the game's own files are kept",
         {true, true},
         {{"battle.ini", "GAME"}, {"battlefs.ini", "GAMEFS"}},
         {{"battle.ini", ours},
          {"battle.ini" + kBackup, "GAME"},
          {"battlefs.ini", oursFs},
          {"battlefs.ini" + kBackup, "GAMEFS"}}},
        {"an existing backup is never overwritten",
         {true, false},
         {{"battle.ini", "OLD OURS"}, {"battle.ini" + kBackup, "GAME"}},
         {{"battle.ini", ours}, {"battle.ini" + kBackup, "GAME"}}},
        {"an earlier copy of ours gets no backup",
         {true, false},
         {{"battle.ini", "OLD OURS"}, {"battle.ini" + kAdded, note}},
         {{"battle.ini", ours}, {"battle.ini" + kAdded, note}}},
        {"nothing included copies nothing",
         {false, false},
         {{"battle.ini", "GAME"}},
         {{"battle.ini", "GAME"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetGame();
        fillGame(c.before);
        const Status status = apply(c.includes);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(game(), c.after);
    }
}

TEST_F(GameFiles, RemoveAfterApplyRestoresTheFolderByteForByte) {
    // The starts cover no game file, both, and only one, which needs a note for one list and a
    // backup for the other in the same folder. The last content has a NUL and a byte that is not
    // valid UTF-8, so it survives only if it is copied as bytes.
    const Folder starts[] = {
        {},
        {{"battle.ini", "GAME\r\n"}, {"battlefs.ini", "GAMEFS\r\n"}},
        {{"battlefs.ini", std::string("\0\xff binary", 9)}},
    };
    for (const Folder& start : starts) {
        SCOPED_TRACE(start.size());
        resetGame();
        fillGame(start);
        // Applying twice, with an edit in between, still keeps only the game's own files.
        ASSERT_TRUE(apply({true, true}).ok());
        root.write("work/battle.ini", "[Battles]\r\n1=EDITED\r\n");
        // The game folder now holds our first copy. If this second round took it for the game's
        // own and backed it up, remove would put our copy back and the comparison with the start
        // would fail.
        ASSERT_TRUE(apply({true, true}).ok());
        EXPECT_EQ(game()["battle.ini"], "[Battles]\r\n1=EDITED\r\n");
        ASSERT_TRUE(remove().ok());
        EXPECT_EQ(game(), start);
        // And the pair works again from there.
        ASSERT_TRUE(apply({true, false}).ok());
        // Remove is not told what was included; it goes by the notes and backups it finds, so a
        // list that was never applied stays untouched.
        ASSERT_TRUE(remove().ok());
        EXPECT_EQ(game(), start);
    }
}

TEST_F(GameFiles, RemoveTakesOnlyWhatApplyPutThereAndCountsAbsentFilesAsRemoved) {
    // An empty note is enough: its presence marks the file as ours, not its text. battlefs.ini has
    // neither note nor backup, so it counts as the game's own and stays.
    fillGame({{"battle.ini", "OURS"}, {"battle.ini" + kAdded, ""}, {"battlefs.ini", "GAMEFS"}});
    EXPECT_TRUE(remove().ok());
    EXPECT_EQ(game(), (Folder{{"battlefs.ini", "GAMEFS"}}));
    // Our copy already deleted by hand: the note still goes.
    fillGame({{"battle.ini" + kAdded, ""}});
    EXPECT_TRUE(remove().ok());
    EXPECT_EQ(game(), (Folder{{"battlefs.ini", "GAMEFS"}}));
}

TEST_F(GameFiles, AProjectKeptInTheGameFolderIsLeftAsItIs) {
    fillGame({{"battle.ini", ours}});
    // Source and target are the same file here. A note beside it would make a later remove delete
    // the project's own list, so neither note nor backup may appear.
    EXPECT_TRUE(applyToGame(fs, root.file("game/proj.rv"), gamePath, {true, false}).ok());
    EXPECT_EQ(game(), (Folder{{"battle.ini", ours}}));
}

TEST_F(GameFiles, EveryFailedStepIsNamedWithItsReasonAndTheOthersStillRun) {
    // This local hides the fixture's game(), which is why the calls below go through this.
    const std::string game = root.file("game/");
    const std::string work = root.file("work/");
    // The two lists fail at different steps: battle.ini has no source to copy, and battlefs.ini
    // cannot be backed up. The message holds one line for each, so the first failure must not end
    // the run.
    std::filesystem::remove(root.path() / "work/battle.ini");
    fillGame({{"battlefs.ini", "GAMEFS"}});
    fs.failingTargets = {game + "battlefs.ini.orig"};

    const Status status = apply({true, true});
    EXPECT_EQ(status.message(), "Cannot copy file \"" + work + "battle.ini\" to \"" + game +
                                    "battle.ini\". No such file or directory.\n"
                                    "Cannot keep file \"" +
                                    game + "battlefs.ini\" as \"" + game +
                                    "battlefs.ini.orig\". Input/output error.");
    // A failed file leaves the game folder as it was: no note, no backup, no copy.
    EXPECT_EQ(this->game(), (Folder{{"battlefs.ini", "GAMEFS"}}));

    // A backup that cannot be put back stays, and so does our copy.
    root.write("work/battle.ini", ours);
    fs.failingTargets.clear();
    ASSERT_TRUE(apply({true, true}).ok());
    // Now the target is the list itself, so putting the backup back fails while the backup stays
    // readable.
    fs.failingTargets = {game + "battlefs.ini"};
    std::filesystem::remove(root.path() / "game/battle.ini");
    // A folder in the place of our copy makes the deletion fail without any change of permissions.
    std::filesystem::create_directory(root.path() / "game/battle.ini");
    EXPECT_EQ(remove().message(), "Cannot delete file \"" + game +
                                      "battle.ini\". It is a folder, not a regular file.\n"
                                      "Cannot put file \"" +
                                      game + "battlefs.ini.orig\" back as \"" + game +
                                      "battlefs.ini\". Input/output error.");
    // The old state is kept whole: our copy, the backup and the note of battle.ini all stay, so
    // what marks the files for removal is not lost.
    EXPECT_EQ(this->game()["battlefs.ini"], oursFs);
    EXPECT_EQ(this->game()["battlefs.ini.orig"], "GAMEFS");
    EXPECT_TRUE(this->game().contains("battle.ini" + kAdded));
}

TEST_F(GameFiles, AGameFolderThatCannotHoldFilesIsReportedByTheCampaignFile) {
    FaultyFileSystem full;
    full.failReplace = true;
    // The message has to name the campaign list file and the game folder, whichever file the
    // failing step was writing. The empty listing after it shows that neither a copy nor a note is
    // left.
    EXPECT_EQ(applyToGame(full, projectPath, gamePath, {false, true}).message(),
              "Cannot put \"battlefs.ini\" into the game folder \"" + root.file("game/") +
                  "\". No space left on device.");
    EXPECT_EQ(game(), Folder{});
}

// Run refuses the same paths: a folder, or a file that is not there.
TEST_F(GameFiles, AGamePathThatNamesNoFileTouchesNothing) {
    root.write("plain", "a file, not a folder");
    root.write("game/battle.ini", "GAME");
    // A folder, a missing file in a folder that exists, and a path that leads through a regular
    // file. All three get the same message, from applying and from removing.
    const std::string paths[] = {root.file("game"), root.file("game/GAME.EXE"),
                                 root.file("plain/SUN.EXE")};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string message = "The game \"" + path +
                                    "\" was not found. Set the path to SUN.EXE in Settings, "
                                    "\"Editor\".";
        EXPECT_EQ(applyToGame(fs, projectPath, path, {true, true}).message(), message);
        EXPECT_EQ(removeFromGame(fs, path).message(), message);
    }
    EXPECT_EQ(game(), (Folder{{"battle.ini", "GAME"}}));
    EXPECT_EQ(root.read("plain"), "a file, not a folder");
}

TEST_F(GameFiles, EmptyOrRelativeGamePathsTouchNothing) {
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"", "The game path is empty. Set the path to SUN.EXE in Settings, \"Editor\"."},
        {"SUN.EXE",
         "The game path \"SUN.EXE\" is not a full path. Set the full path to SUN.EXE "
         "in Settings, \"Editor\"."},
        {"game/SUN.EXE",
         "The game path \"game/SUN.EXE\" is not a full path. Set the full path "
         "to SUN.EXE in Settings, \"Editor\"."},
    };
    // Bare names would land in the current folder: make it one with files to lose.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process and has to be put back below. The checks in
    // between are EXPECTs because a failing ASSERT would return before that.
    std::filesystem::current_path(root.path());
    root.write("battle.ini", "HERE");
    root.write("game/battle.ini", "GAME");
    // From here "game/SUN.EXE" does name an existing file, so it is refused for being relative,
    // not for being absent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both paths are wrong here and the message is about the game path: that one is judged
        // first, and the project path only once the game path is good.
        EXPECT_EQ(applyToGame(fs, "proj.rv", c.path, {true, true}).message(), c.message);
        EXPECT_EQ(applyToGame(fs, projectPath, c.path, {true, true}).message(), c.message);
        EXPECT_EQ(removeFromGame(fs, c.path).message(), c.message);
    }
    EXPECT_EQ(applyToGame(fs, "proj.rv", gamePath, {true, false}).message(),
              "The project path \"proj.rv\" is not a full path.");
    std::filesystem::current_path(previous);
    EXPECT_EQ(root.read("battle.ini"), "HERE");
    EXPECT_EQ(game(), (Folder{{"battle.ini", "GAME"}}));
}

TEST(GameFolder, IsTheFolderPartOfAFullPath) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* folder;  // nullptr: refused
    };
    // Only the text of the path counts, so both styles can be tested on one system. The last part
    // is cut off even where it could be a folder: "C:\Games\TS" gives "C:\Games\". The separator
    // stays at the end, ready for a file name. "D:SUN.EXE" and "\Games\SUN.EXE" are refused
    // because they depend on the current folder or drive.
    const Case cases[] = {
        {PathStyle::Windows, "C:\\Games\\TS\\SUN.EXE", "C:\\Games\\TS\\"},
        {PathStyle::Windows, "C:\\Games\\TS", "C:\\Games\\"},
        {PathStyle::Windows, "c:/Games/SUN.EXE", nullptr},
        {PathStyle::Windows, "\\\\server\\share\\SUN.EXE", "\\\\server\\share\\"},
        {PathStyle::Windows, "D:SUN.EXE", nullptr},
        {PathStyle::Windows, "\\Games\\SUN.EXE", nullptr},
        {PathStyle::Windows, "Games\\SUN.EXE", nullptr},
        {PathStyle::Posix, "/home/u/.wine/drive_c/TS/SUN.EXE", "/home/u/.wine/drive_c/TS/"},
        {PathStyle::Posix, "/SUN.EXE", "/"},
        {PathStyle::Posix, "./SUN.EXE", nullptr},
        {PathStyle::Posix, "C:\\Games\\SUN.EXE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::string> folder = gameFolder(c.path, c.style);
        // Stops the test on a mismatch, so that the result is read below only when it holds a
        // folder.
        ASSERT_EQ(folder.ok(), c.folder != nullptr) << folder.message();
        if (c.folder) {
            EXPECT_EQ(*folder, c.folder);
        }
    }
}

}  // namespace
}  // namespace rv2

namespace rv2 {
namespace {

TEST_F(GameFiles, ApplyLeavesAReadOnlyGameFileAsItIs) {
    fillGame({{"battle.ini", "GAME"}});
    const std::string target = root.file("game/battle.ini");
    // Without write permission on the file the copy has to fail. On POSIX, a rename over it would
    // need permission on the folder alone, so a copy made that way could slip past the file's
    // mode.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const Status applied = apply({true, false});
    // Finding the text at position 0 means that the message starts with it; what follows the
    // reason is left open.
    EXPECT_EQ(applied.message().rfind("Cannot copy file \"" + root.file("work/battle.ini") +
                                          "\" to \"" + target + "\". Permission denied",
                                      0),
              0u)
        << applied.message();
    EXPECT_EQ(game(), (Folder{{"battle.ini", "GAME"}})) << "no backup is left either";
}

}  // namespace
}  // namespace rv2
