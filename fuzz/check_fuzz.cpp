// The campaign list check on any bytes: every finding stands on a line of the
// file, in line order, with a code and a short UTF-8 message; a UTF-16 file
// gives that one finding only; the file split into pieces after each line
// feed or in thirds, taken in turn or summarised by threads, and the file
// checked with every line taken the general way, give the same findings as
// the whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/campaign_check.h"
#include "core/encoding.h"
#include "core/ini.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    rv2::ini::forEachLine(bytes, [&](const rv2::ini::RawLine&) {
        ++lines;
        return true;
    });
    for (const rv2::CampaignKind kind :
         {rv2::CampaignKind::TiberianSun, rv2::CampaignKind::Firestorm}) {
        const std::vector<rv2::Finding> findings = rv2::checkCampaignFile(bytes, kind);
        // Pieces cut after every line feed, taken in turn and summarised by
        // threads, and thirds of the file summarised by two.
        const rv2::CheckSplit byLine{0, 1};
        const rv2::CheckSplit summarised{3, 1};
        const rv2::CheckSplit thirds{2, size / 3 + 1};
        for (const std::vector<rv2::Finding>& other :
             {rv2::checkCampaignFile(bytes, kind, rv2::LineScan::Common, byLine),
              rv2::checkCampaignFile(bytes, kind, rv2::LineScan::Common, summarised),
              rv2::checkCampaignFile(bytes, kind, rv2::LineScan::Common, thirds),
              rv2::checkCampaignFile(bytes, kind, rv2::LineScan::General)}) {
            FUZZ_CHECK(other.size() == findings.size());
            for (std::size_t i = 0; i < findings.size() && i < other.size(); ++i) {
                FUZZ_CHECK(other[i].line == findings[i].line);
                FUZZ_CHECK(other[i].severity == findings[i].severity);
                FUZZ_CHECK(other[i].code == findings[i].code);
                FUZZ_CHECK(other[i].message == findings[i].message);
            }
        }
        std::size_t previous = 0;
        for (const rv2::Finding& finding : findings) {
            FUZZ_CHECK(finding.line <= lines);
            FUZZ_CHECK(finding.line >= previous);
            previous = finding.line;
            FUZZ_CHECK(!finding.code.empty());
            FUZZ_CHECK(!finding.message.empty() && finding.message.size() < 2000);
            FUZZ_CHECK(rv2::isValidUtf8(finding.message));
            if (finding.code == "utf16") {
                FUZZ_CHECK(findings.size() == 1);
            }
        }
    }
    return 0;
}
