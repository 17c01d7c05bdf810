#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "core/filesystem.h"

// --dry-run: a write command runs as it always does, on a file system that
// writes nothing, and what it would have written is shown as a diff.
namespace rv2::cli {

// Reads pass through as looks at the file (FileSystem::readToLook), as
// nothing is written from them; a replace records the bytes that it would
// write, then gives what the real write's check gives. The check itself
// passes, so that the bytes of a write that would be refused are recorded too.
class DryRunFileSystem final : public FileSystem {
public:
    struct Write {
        std::string path;
        FileBytes before;  // empty for a file that does not exist yet
        // What would be written: runs of `before` as they were handed over,
        // and the other pieces, views into `kept` where the writer handed it
        // over, else copies that `added` holds.
        std::vector<std::string_view> after;
        std::string added;
        std::shared_ptr<const void> kept;
        bool refused = false;  // the real write would fail: the file stays as it is

        std::string text() const;
    };

    explicit DryRunFileSystem(FileSystem& real) : real_(real) {}

    // In a deque, as each holds views of its own `added`.
    const std::deque<Write>& writes() const { return writes_; }
    // The first file that another program changed while the run looked at
    // it, or null; asked once the run's output is made.
    const std::string* changedWhileRead() const;

    IoStatus read(const std::string& path, FileBytes& bytes) override;
    IoStatus checkWritable(const std::string& path) override;
    IoStatus replace(const std::string& path, const std::vector<std::string_view>& pieces,
                     NewFileMode mode) override;
    IoStatus replaceKeeping(const std::string& path, const std::vector<std::string_view>& pieces,
                            std::shared_ptr<const void> storage) override;
    IoStatus copy(const std::string& from, const std::string& to) override;
    IoStatus remove(const std::string& path) override;
    bool isFile(const std::string& path) override { return real_.isFile(path); }
    IoStatus makeFolder(const std::string& path) override;
    IoStatus lock(const std::string& path, std::unique_ptr<FileLock>& held) override {
        return real_.lock(path, held);
    }

private:
    Write* recorded(const std::string& path);
    IoStatus look(const std::string& path, FileBytes& bytes);
    // Records what a replace would write; without `storage` the pieces that
    // do not lie in the bytes before are copied.
    IoStatus record(const std::string& path, const std::vector<std::string_view>& pieces,
                    std::shared_ptr<const void> storage);

    FileSystem& real_;
    std::deque<Write> writes_;
    // The file read last, which a replace of it changes.
    struct Read {
        std::string path;
        FileBytes bytes;
    };
    Read lastRead_;
    // Every look at a file's own pages, kept until the end so that a change
    // is seen; a copy never changes and goes when the command lets it go.
    std::vector<Read> looked_;
};

// Why --dry-run, --json and --raw do not go together as given to a command
// that prints nothing of its own, or nullopt when they do.
std::optional<std::string> writeOptionsProblem(const Arguments& arguments);

// Runs a command that writes. With --dry-run it runs on a DryRunFileSystem,
// its own output dropped, then the changes of every file it would have
// written are printed (a unified diff, or with --json the changed line
// ranges), then its error messages; the status is the command's, or 1 where
// another program changed a file that the run read.
int runWriteCommand(const CommandRun& run, FileSystem& fs,
                    const std::function<int(const CommandRun& run, FileSystem& fs)>& command);

}  // namespace rv2::cli
