// Campaign list operations on generated files of 1,000 to 100,000 campaigns,
// against the floors of reading the file's bytes and copying the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/campaigns.h"
#include "core/text_diff.h"
#include "generated_campaigns.h"
#include "platform/system_filesystem.h"

namespace {

// A folder holding battle.ini for one size; rewritten before each changing run.
class Workspace {
public:
    // The generated text stays in memory for the workspace's whole life, so reset() can restore
    // the file without building it again. The constructor calls reset() last because path_ must be
    // set first.
    explicit Workspace(int campaigns) : bytes_(generatedCampaignFile(campaigns)) {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable string of its own.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rv2-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        path_ = (folder_ / "battle.ini").string();
        reset();
    }
    // Removing the whole folder also takes whatever a benchmark put there through other(), such as
    // copy.ini.
    ~Workspace() { std::filesystem::remove_all(folder_); }
    // Opening truncates, so a file that an operation made longer or shorter is replaced whole. The
    // unnamed stream is destroyed at the end of the statement, which flushes and closes the file
    // before the caller goes on.
    void reset() const { std::ofstream(path_, std::ios::binary) << bytes_; }
    const std::string& path() const { return path_; }
    std::string other(const char* name) const { return (folder_ / name).string(); }
    std::size_t size() const { return bytes_.size(); }

private:
    // The file's content as generated. size() is the length of this string, not of the file on
    // disk after an operation has changed it.
    std::string bytes_;
    std::filesystem::path folder_;
    std::string path_;
};

// Throughput is iterations times the generated size, so every benchmark that ends here reports
// file bytes per second on the same scale as the floors. SaveNew and RemoveFirst count the size
// before their change.
void finish(benchmark::State& state, const Workspace& workspace) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * workspace.size()));
    state.counters["file_bytes"] = static_cast<double>(workspace.size());
}

// The floor of every read: the file's bytes read into memory that no earlier
// iteration touched, as a new process meets it. A freed buffer that malloc
// hands out again would hide the page faults that every run of the tool pays.
void ReadFloor(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(workspace.path().c_str(), O_RDONLY | O_CLOEXEC);
        const std::size_t size = workspace.size();
        void* memory =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fd < 0 || memory == MAP_FAILED) {
            state.SkipWithError("cannot read");
            break;
        }
        // One read may return fewer bytes than asked for, so each call continues at the offset
        // reached so far.
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::read(fd, static_cast<char*>(memory) + done, size - done);
            // Zero means that the file ended before the expected size; without this test the loop
            // would never end.
            if (got <= 0) {
                state.SkipWithError("short read");
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        benchmark::DoNotOptimize(memory);
        ::munmap(memory, size);
        ::close(fd);
    }
    finish(state, workspace);
}

// The file system's own read, which every operation makes once.
void ReadBytes(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so that each iteration starts with a new object, whose
        // destruction is timed as well.
        rv2::FileBytes bytes;
        benchmark::DoNotOptimize(rv2::systemFileSystem().read(workspace.path(), bytes));
    }
    finish(state, workspace);
}

void CopyFile(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    // The target lies in the workspace folder, so it goes away with the workspace. Only the first
    // iteration finds no earlier copy there.
    const std::string target = workspace.other("copy.ini");
    for (auto _ : state) {
        benchmark::DoNotOptimize(rv2::systemFileSystem().copy(workspace.path(), target));
    }
    finish(state, workspace);
}

void List(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto names = rv2::listCampaigns(rv2::systemFileSystem(), workspace.path());
        // The generated file lists exactly as many campaigns as the benchmark's argument, so 1000
        // must give 1000 names. A listing that is quick because it misses some is reported as an
        // error.
        if (!names.ok() || names->size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("wrong list");
        }
        benchmark::DoNotOptimize(names);
    }
    finish(state, workspace);
}

void ReadLast(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    // Campaigns are numbered from 1, so with 1000 of them CAMPAIGN1000 has both the last list
    // entry and the last section in the file.
    const std::string name = "CAMPAIGN" + std::to_string(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rv2::readCampaign(
            rv2::systemFileSystem(), rv2::CampaignKind::TiberianSun, workspace.path(), name));
    }
    finish(state, workspace);
}

void SaveNew(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    // The generated names are all CAMPAIGN with a number, so NEWCAMPAIGN is not in the file and
    // the save has to add it.
    const rv2::CampaignValues values{0, "NEW.MAP", "", false, "A new campaign"};
    for (auto _ : state) {
        // Without the rewrite, the second iteration would find the campaign already saved and time
        // a repeated save instead. The pause keeps the rewrite out of the result.
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
        if (!rv2::saveCampaign(rv2::systemFileSystem(), rv2::CampaignKind::TiberianSun,
                               workspace.path(), "NEWCAMPAIGN", values)) {
            state.SkipWithError("save failed");
        }
    }
    finish(state, workspace);
}

void RemoveFirst(benchmark::State& state) {
    const Workspace workspace(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs CAMPAIGN1 back in the file, since the one before has removed it.
        // Its entry and its section are the first of their kind, so nearly the whole file follows
        // them.
        workspace.reset();
        state.ResumeTiming();
        if (!rv2::removeCampaign(rv2::systemFileSystem(), workspace.path(), "CAMPAIGN1")) {
            state.SkipWithError("remove failed");
        }
    }
    finish(state, workspace);
}

// Output that goes nowhere, as to /dev/null.
class NullBuffer final : public std::streambuf {
protected:
    // Returning the character reports success; returning eof would put the stream in a failed
    // state, and later output would be skipped.
    int_type overflow(int_type c) override { return c; }
    // Claims that all characters were taken, because a smaller count would also mark the stream as
    // failed.
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// The dry run's diff of a list that fix renumbers whole (numbered from 0),
// given as fix gives it: the old bytes before and after the list, and the
// renumbered list.
void DiffRenumberedList(benchmark::State& state) {
    const auto campaigns = static_cast<int>(state.range(0));
    const std::string renumbered = generatedCampaignFile(campaigns);
    // Nothing in the two header lines contains "1=", so this finds the first list entry, at offset
    // 38.
    const std::size_t listBegin = renumbered.find("1=");
    // The first empty line follows the last entry. Adding 2 keeps that entry's own line end in the
    // list and leaves the empty line to the rest: with one campaign the match is at 49 and the
    // list ends at 51.
    const std::size_t listEnd = renumbered.find("\r\n\r\n") + 2;
    std::string old = renumbered.substr(0, listBegin);
    for (int i = 1; i <= campaigns; ++i) {
        // Counting from 0 makes every list line differ from its renumbered one: 0=CAMPAIGN1
        // against 1=CAMPAIGN1.
        old += std::to_string(i - 1) + "=CAMPAIGN" + std::to_string(i) + "\r\n";
    }
    // The old list can be shorter than the new one, so its end is taken separately. With 1000
    // campaigns the numbers 0 to 999 need 2890 digits and 1 to 1000 need 2893.
    const std::size_t oldListEnd = old.size();
    old += renumbered.substr(listEnd);
    const std::string_view bytes(old);
    // Joined, the three pieces spell the renumbered file. They are views into old and renumbered,
    // so neither string may change from here on.
    const std::vector<std::string_view> pieces = {
        bytes.substr(0, listBegin),
        std::string_view(renumbered).substr(listBegin, listEnd - listBegin),
        bytes.substr(oldListEnd)};
    const rv2::TextCodec codec(rv2::TextEncoding::Windows1252);
    NullBuffer nowhere;
    std::ostream out(&nowhere);
    for (auto _ : state) {
        rv2::writeUnifiedDiff(out, "battle.ini", old, pieces, codec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * old.size()));
    state.counters["file_bytes"] = static_cast<double>(old.size());
}

}  // namespace

// The text starts with an arrow so that it continues the expression BENCHMARK makes, and more
// calls can be chained after it.
#define RV2_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(ReadFloor) RV2_SIZES;
BENCHMARK(ReadBytes) RV2_SIZES;
BENCHMARK(CopyFile) RV2_SIZES;
BENCHMARK(List) RV2_SIZES;
BENCHMARK(ReadLast) RV2_SIZES;
BENCHMARK(SaveNew) RV2_SIZES;
BENCHMARK(RemoveFirst) RV2_SIZES;
// Adds a fourth size, a list of 1,000,000 campaigns, for this benchmark alone.
BENCHMARK(DiffRenumberedList) RV2_SIZES->Arg(1000000);

BENCHMARK_MAIN();
