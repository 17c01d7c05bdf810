// The campaign list check on generated files of 1,000 to 1,000,000 campaigns,
// against the floor of splitting and classifying the same lines once.
#include <benchmark/benchmark.h>

#include <string>

#include "core/campaign_check.h"
#include "core/ini.h"

namespace {

// A list in the game's form with a few findings spread through it: every
// hundredth campaign lacks its section, and every hundredth section is unlisted.
std::string fileToCheck(int campaigns) {
    std::string bytes = "; generated campaign list\r\n[Battles]\r\n";
    for (int i = 1; i <= campaigns; ++i) {
        bytes += std::to_string(i) + "=CAMPAIGN" + std::to_string(i) + "\r\n";
    }
    for (int i = 1; i <= campaigns; ++i) {
        const std::string n = std::to_string(i % 100 == 0 ? campaigns + i : i);
        bytes += "\r\n[CAMPAIGN" + n + "]\r\nCD=" + std::to_string(i % 3 - 1) + "\r\nScenario=MAP" +
                 n + ".MAP\r\nFinalMovie=\r\nDescription=Campaign " + n + "\r\n";
    }
    return bytes;
}

void BM_CheckCampaignFile(benchmark::State& state) {
    const std::string bytes = fileToCheck(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rv2::checkCampaignFile(bytes, rv2::CampaignKind::TiberianSun));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckCampaignFile)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_CheckFloorClassifyLines(benchmark::State& state) {
    const std::string bytes = fileToCheck(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t entries = 0;
        rv2::ini::forEachLine(bytes, [&](const rv2::ini::RawLine& line) {
            entries += rv2::ini::classifyLine(line.text).kind == rv2::ini::LineKind::Entry;
            return true;
        });
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckFloorClassifyLines)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
