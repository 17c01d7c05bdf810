// The project-file reader: only the first two lines count, exactly, and what
// a write makes reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ini.h"
#include "core/project_file.h"
#include "fuzz_support.h"
#include "memory_filesystem.h"

using namespace rv2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitInput(data, size);
    const ProjectIncludes read = parseProjectFile(input.file);

    // What follows the second line end does not count.
    const std::vector<std::string_view> lines = linesOf(input.file, false);
    if (lines.size() >= 2) {
        const std::size_t firstTwo = lines[0].size() + lines[1].size();
        const std::string changedRest = std::string(input.file.substr(0, firstTwo)) + "null\r\n";
        // A lone CR before the cut may pair with a LF after it: only cut after a LF.
        if (lines[1].ends_with('\n')) {
            const ProjectIncludes rest = parseProjectFile(changedRest);
            FUZZ_CHECK(rest.battle == read.battle && rest.battleFs == read.battleFs);
        }
    }

    // Lines without line ends round-trip through the file.
    ProjectLines written;
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = std::string(input.field(i, i == 0 ? kBattleFile : kNotIncluded));
        if (written[i].find_first_of("\r\n") != std::string::npos) {
            return 0;
        }
    }
    MemoryFileSystem fs;
    FUZZ_CHECK(writeProjectFile(fs, "/fuzz/mod.rv", written).ok());
    const Result<ProjectIncludes> back = readProjectFile(fs, "/fuzz/mod.rv");
    FUZZ_CHECK(back.ok());
    // A byte-order mark at the start of the file is no part of line 1.
    FUZZ_CHECK(back->battle == (ini::withoutBom(written[0]) == kBattleFile));
    FUZZ_CHECK(back->battleFs == (written[1] == kBattleFsFile));
    const std::string& bytes = fs.files["/fuzz/mod.rv"];
    FUZZ_CHECK(std::count(bytes.begin(), bytes.end(), '\n') == 4 &&
               std::count(bytes.begin(), bytes.end(), '\r') == 4 && bytes.ends_with("\r\n"));
    return 0;
}
