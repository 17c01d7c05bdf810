// The settings-file reader: a garbled file never crashes, parsing keeps every
// byte, a written value reads back and other values read as before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_file.h"
#include "fuzz_support.h"

using namespace rv2;

namespace {

// Names of the lines that look like value lines: the text of a leading quoted name.
std::vector<std::string> candidateNames(std::string_view bytes) {
    std::vector<std::string> names;
    for (std::string_view line : linesOf(bytes)) {
        if (line.starts_with('"')) {
            const std::size_t end = line.find('"', 1);
            if (end != std::string_view::npos) {
                names.emplace_back(line.substr(1, end - 1));
            }
        }
        if (names.size() == 8) {
            break;
        }
    }
    return names;
}

bool sameAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = splitInput(data, size);
    const SettingsFile file(input.file);
    FUZZ_CHECK(file.bytes() == input.file);

    const std::vector<std::string> names = candidateNames(input.file);
    for (const std::string& name : names) {
        (void)file.readText(name);
        (void)file.readNumber(name);
    }

    const std::string name(input.field(0, names.empty() ? "TSExe" : names.front()));
    const std::string text(input.field(1, "C:\\Games\\SUN.EXE"));
    const bool asNumber = input.field(2, "").size() % 2 == 1;
    const std::int32_t number = static_cast<std::int32_t>(text.size() * 2654435761u);
    SettingsFile edited(input.file);
    const Status written =
        asNumber ? edited.writeNumber(name, number) : edited.writeText(name, text);
    if (!written) {
        FUZZ_CHECK(edited.bytes() == input.file);
        return 0;
    }
    const std::string after = edited.bytes();
    if (asNumber) {
        FUZZ_CHECK(edited.readNumber(name).ok() && *edited.readNumber(name) == number);
    } else {
        FUZZ_CHECK(edited.readText(name).ok() && *edited.readText(name) == text);
    }
    // One value line replaced or added (with the key's header when it had none
    // and a line end for a last line without one).
    const auto diff = diffLines(input.file, after, 8);
    FUZZ_CHECK(diff && diff->removed.size() <= 2 && diff->added.size() <= 5);
    FUZZ_CHECK(SettingsFile(after).bytes() == after);
    for (const std::string& other : names) {
        if (!sameAsciiCase(other, name)) {
            const Result<std::string> was = file.readText(other);
            const Result<std::string> is = SettingsFile(after).readText(other);
            FUZZ_CHECK(was.ok() == is.ok() &&
                       (was.ok() ? *was == *is : was.message() == is.message()));
        }
    }
    // Writing it again changes nothing.
    SettingsFile again(after);
    FUZZ_CHECK((asNumber ? again.writeNumber(name, number) : again.writeText(name, text)).ok());
    FUZZ_CHECK(again.bytes() == after);
    return 0;
}
