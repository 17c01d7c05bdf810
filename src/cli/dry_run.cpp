/*
 * Runs a write command against a file system that records writes instead of making them, then
 * prints the records as a diff or as JSON. Reads go to the real file unless the run has already
 * written it, so later steps of a command see its earlier ones. Each record pairs the bytes before
 * with the pieces after, which are mostly views, so the memory behind them has to stay in place
 * until the output is made. After printing, the files looked at are checked for changes by other
 * programs, which turns the run into a failure.
 */
#include "cli/dry_run.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "cli/json.h"
#include "core/encoding.h"
#include "core/project_file.h"
#include "core/text_codec.h"
#include "core/text_diff.h"
#include "core/text_file.h"

namespace rv2::cli {

// Paths are compared as strings, so two spellings of one file get two records. The pointer stays
// good when later records are added, as a deque does not move its elements on emplace_back.
DryRunFileSystem::Write* DryRunFileSystem::recorded(const std::string& path) {
    const auto found = std::find_if(writes_.begin(), writes_.end(),
                                    [&](const Write& write) { return write.path == path; });
    return found == writes_.end() ? nullptr : &*found;
}

IoStatus DryRunFileSystem::look(const std::string& path, FileBytes& bytes) {
    IoStatus status = real_.readToLook(path, bytes);
    if (status.ok() && bytes.watched()) {
        looked_.push_back({path, bytes});
    }
    return status;
}

const std::string* DryRunFileSystem::changedWhileRead() const {
    const auto changed = std::find_if(looked_.begin(), looked_.end(),
                                      [](const Read& read) { return read.bytes.changed(); });
    return changed == looked_.end() ? nullptr : &changed->path;
}

// A file written before in the same run reads as written.
IoStatus DryRunFileSystem::read(const std::string& path, FileBytes& bytes) {
    // A refused write is passed over here, since the real one would have left the file as it was.
    if (const Write* write = recorded(path); write != nullptr && !write->refused) {
        bytes = FileBytes::holding(write->text());
        return IoStatus::success();
    }
    IoStatus status = look(path, bytes);
    // Kept so that record() can take these very bytes as `before`: the pieces of the replace that
    // follows may point into them. A failed read leaves empty bytes, and record() then looks for
    // itself.
    lastRead_ = {path, status.ok() ? bytes : FileBytes()};
    return status;
}

IoStatus DryRunFileSystem::checkWritable(const std::string& path) {
    (void)path;
    return IoStatus::success();
}

IoStatus DryRunFileSystem::replace(const std::string& path,
                                   const std::vector<std::string_view>& pieces, NewFileMode mode) {
    (void)mode;
    return record(path, pieces, nullptr);
}

IoStatus DryRunFileSystem::replaceKeeping(const std::string& path,
                                          const std::vector<std::string_view>& pieces,
                                          std::shared_ptr<const void> storage) {
    return record(path, pieces, std::move(storage));
}

// A second write to a path keeps the first `before` and replaces `after`, so the diff covers the
// whole run. The pieces must not point into the old `added`, which is cleared before they are
// read.
IoStatus DryRunFileSystem::record(const std::string& path,
                                  const std::vector<std::string_view>& pieces,
                                  std::shared_ptr<const void> storage) {
    Write* write = recorded(path);
    if (write == nullptr) {
        Write added{path, {}, {}, {}, {}};
        // The bytes that the command read and changed, or the file as it is.
        if (lastRead_.path == path && lastRead_.bytes.view().data() != nullptr) {
            // A file that is not found passes this test and keeps an empty `before`, as a new
            // file. Other failures return before a record is added.
            added.before = std::move(lastRead_.bytes);
        } else if (const IoStatus status = look(path, added.before);
                   !status.ok() && !status.notFound()) {
            return status;
        }
        lastRead_ = {};
        write = &writes_.emplace_back(std::move(added));
    }
    // Pieces that are runs of the bytes before stay views of them: the diff
    // knows them equal without comparing. The others are copied, unless the
    // writer handed over what they point into.
    const std::string_view before = write->before.view();
    // Compares addresses, not contents, and as integers, because ordering pointers into unrelated
    // arrays is unspecified. With `before` at 1000 and 50 bytes long, a piece at 1040 of 10 bytes
    // ends at 1050 and lies inside; one of 11 bytes does not.
    const auto inBefore = [&](std::string_view piece) {
        const auto p = reinterpret_cast<std::uintptr_t>(piece.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(before.data());
        return !before.empty() && p >= begin && p + piece.size() <= begin + before.size();
    };
    const bool keep = storage != nullptr;
    std::size_t copied = 0;
    for (std::string_view piece : pieces) {
        copied += keep || inBefore(piece) ? 0 : piece.size();
    }
    write->added.clear();
    // Reserving the full size is needed, not just faster: `after` takes views of `added` while it
    // still grows, and a reallocation would leave them dangling. The counting loop and the loop
    // below must therefore use the same test.
    write->added.reserve(copied);
    write->after.clear();
    for (std::string_view piece : pieces) {
        if (keep || inBefore(piece)) {
            write->after.push_back(piece);
        } else {
            const std::size_t at = write->added.size();
            write->added += piece;
            write->after.push_back(std::string_view(write->added).substr(at));
        }
    }
    write->kept = std::move(storage);
    // Asked after the pieces are recorded, so a refused write still shows in the diff, while the
    // command gets the status that the real check gives.
    const IoStatus allowed = real_.checkWritable(path);
    write->refused = !allowed.ok();
    return allowed;
}

// Goes through read(), so a file written earlier in the run is copied as written. `bytes` ends
// with this call; handing over no storage makes record() copy what does not lie in the target's
// own bytes.
IoStatus DryRunFileSystem::copy(const std::string& from, const std::string& to) {
    FileBytes bytes;
    if (const IoStatus status = read(from, bytes); !status.ok()) {
        return status;
    }
    return replace(to, {bytes.view()}, NewFileMode::Default);
}

IoStatus DryRunFileSystem::remove(const std::string& path) {
    (void)path;
    return IoStatus::failure("a dry run removes no file");
}

IoStatus DryRunFileSystem::makeFolder(const std::string& path) {
    (void)path;
    return IoStatus::failure("a dry run creates no folder");
}

std::string DryRunFileSystem::Write::text() const {
    return joinPieces(after);
}

namespace {

void printJson(const std::deque<DryRunFileSystem::Write>& writes, std::ostream& out) {
    out << "[";
    std::string_view fileSeparator = "\n";
    for (const DryRunFileSystem::Write& write : writes) {
        const PieceDiff diff = diffLines(write.before.view(), write.after);
        const std::vector<DiffChange>& changes = diff.changes;
        // A file written back with the same lines is left out of the array.
        if (changes.empty()) {
            continue;
        }
        // The encoding is that of the bytes before, and it serves the old and the new text alike.
        const TextCodec codec(detectEncoding(write.before));
        out << fileSeparator << "  {\"file\": " << jsonString(write.path) << ", \"changes\": [";
        std::string_view separator = "\n";
        for (const DiffChange& change : changes) {
            out << separator << "    {\"oldStart\": " << change.oldStart
                << ", \"oldLines\": " << change.oldCount << ", \"newStart\": " << change.newStart
                << ", \"newLines\": " << change.newCount << ", \"old\": ";
            writeJsonText(out, change.oldText, codec);
            out << ", \"new\": ";
            writeJsonText(out, change.newText, codec);
            out << "}";
            separator = ",\n";
        }
        out << "\n  ]}";
        fileSeparator = ",\n";
    }
    // The separator is still a bare line feed when no file was printed, which gives "[]";
    // otherwise the bracket goes on its own line.
    out << (fileSeparator == "\n" ? "]\n" : "\n]\n");
}

}  // namespace

std::optional<std::string> writeOptionsProblem(const Arguments& arguments) {
    if (arguments.has("--json") && !arguments.has("--dry-run")) {
        return "--json goes with --dry-run: the command prints nothing else";
    }
    return rawJsonProblem(arguments);
}

int runWriteCommand(const CommandRun& run, FileSystem& fs,
                    const std::function<int(const CommandRun& run, FileSystem& fs)>& command) {
    if (!run.has("--dry-run")) {
        return command(run, fs);
    }
    DryRunFileSystem dry(fs);
    std::ostringstream dropped;
    std::ostringstream errors;
    // The command runs to its end before anything is printed. Its errors are held back so that
    // they follow the diff.
    const int status = command(CommandRun{run.arguments, run.syntax, dropped, errors}, dry);
    if (run.has("--json")) {
        printJson(dry.writes(), run.out);
    } else {
        for (const DryRunFileSystem::Write& write : dry.writes()) {
            writeUnifiedDiff(run.out, write.path, write.before.view(), write.after,
                             TextCodec(detectEncoding(write.before), run.has("--raw")));
        }
    }
    run.err << errors.str();
    // Has to come after the printing, which still reads the looked-at bytes. A change found here
    // overrides the command's status, even a success.
    if (const std::string* changed = dry.changedWhileRead()) {
        return reportFailure(run.err, changedWhileRead(*changed));
    }
    return status;
}

}  // namespace rv2::cli
