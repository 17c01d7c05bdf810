// A helper process for the crash and concurrency tests.
//   campaign_writer churn FILE LOG SEED
//     saves and removes campaigns of FILE until it is killed; before each
//     operation it appends "begin\tsave\tNAME\tSCENARIO\tDESCRIPTION" or
//     "begin\tremove\tNAME" to LOG, after it "done".
//   campaign_writer save-many FILE PREFIX COUNT
//     saves the campaigns PREFIX1..PREFIXCOUNT, one operation each.
//   campaign_writer cli COUNT WORD...
//     runs the command line WORD... COUNT times, each "#" in it replaced by
//     the run's number 1..COUNT, as ravelin2-cli runs it.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/campaigns.h"
#include "platform/system_filesystem.h"

namespace {

using namespace rv2;

// One record per write call, so a kill leaves whole records or a cut last one.
void append(int log, const std::string& record) {
    const std::string line = record + "\n";
    if (::write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::cerr << "cannot write the log\n";
        std::exit(1);
    }
}

int churn(const std::string& path, const std::string& logPath, unsigned seed) {
    FileSystem& fs = systemFileSystem();
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Result<std::vector<std::string>> names = listCampaigns(fs, path);
    if (log < 0 || !names) {
        std::cerr << "cannot start\n";
        return 1;
    }
    std::mt19937 random(seed);
    for (unsigned serial = 0;; ++serial) {
        const std::string token = std::to_string(seed) + "x" + std::to_string(serial);
        const bool remove = !names->empty() && random() % 2 == 0;
        Status status;
        if (remove) {
            const std::size_t at = random() % names->size();
            const std::string name = (*names)[at];
            append(log, "begin\tremove\t" + name);
            status = removeCampaign(fs, path, name);
            names->erase(names->begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            // Half of the saves change a listed campaign, half add one.
            const std::string name = !names->empty() && random() % 2 == 0
                                         ? (*names)[random() % names->size()]
                                         : "K" + token;
            const CampaignValues values{0, "M" + token + ".MAP", "", false, "Text " + token};
            append(log,
                   "begin\tsave\t" + name + "\t" + *values.scenario + "\t" + *values.description);
            status = saveCampaign(fs, CampaignKind::TiberianSun, path, name, values);
            if (name.starts_with('K')) {
                names->push_back(name);
            }
        }
        if (!status) {
            std::cerr << status.message() << "\n";
            return 1;
        }
        append(log, "done");
    }
}

int saveMany(const std::string& path, const std::string& prefix, int count) {
    for (int i = 1; i <= count; ++i) {
        const std::string name = prefix + std::to_string(i);
        const CampaignValues values{1, name + ".MAP", "", false, "Campaign " + name};
        if (Status status =
                saveCampaign(systemFileSystem(), CampaignKind::TiberianSun, path, name, values);
            !status) {
            std::cerr << status.message() << "\n";
            return 1;
        }
    }
    return 0;
}

int runMany(int count, const std::vector<std::string>& words) {
    for (int i = 1; i <= count; ++i) {
        std::vector<std::string> numbered = words;
        for (std::string& word : numbered) {
            for (std::size_t at = word.find('#'); at != std::string::npos; at = word.find('#')) {
                word.replace(at, 1, std::to_string(i));
            }
        }
        if (const int status = cli::runCli(numbered, systemFileSystem(), std::cout, std::cerr)) {
            return status;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "churn") {
        return churn(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])));
    }
    if (args.size() == 4 && args[0] == "save-many") {
        return saveMany(args[1], args[2], std::stoi(args[3]));
    }
    if (args.size() > 2 && args[0] == "cli") {
        return runMany(std::stoi(args[1]), {args.begin() + 2, args.end()});
    }
    std::cerr << "usage: campaign_writer churn FILE LOG SEED | save-many FILE PREFIX COUNT | cli "
                 "COUNT WORD...\n";
    return 2;
}
