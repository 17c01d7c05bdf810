/*
 * Dispatches the command line in two steps. runCli answers the help and version words itself or
 * matches the first word to a group; runGroup then matches the next word to a command in that
 * group's table and calls its function. Each step drops the word it used, so a command function
 * gets just the words after its own name. The exit status comes back through both steps unchanged,
 * except that running out of memory inside a group is reported as a failure.
 */
#include "cli/cli.h"

#include <new>
#include <span>

#include "cli/arguments.h"
#include "cli/campaign_commands.h"
#include "cli/check_command.h"
#include "cli/fix_command.h"
#include "cli/ini_commands.h"

namespace rv2::cli {

namespace {

constexpr std::string_view kUsage = "ravelin2-cli campaigns|ini COMMAND ... | --help | --version";

// Written by hand, not built from the command tables below, so a new command or option has to be
// added here as well.
constexpr std::string_view kHelp =
    R"(usage: ravelin2-cli campaigns|ini COMMAND ... | --help | --version

Reads and edits the campaign list files of Tiberian Sun and Firestorm, and
any INI file, from scripts. Every edit keeps the bytes it does not change.

  ravelin2-cli campaigns list FILE [--json]
  ravelin2-cli campaigns show FILE NAME [--json]
  ravelin2-cli campaigns save FILE NAME [--cd any|gdi|nod|firestorm] [--map TEXT]
                         [--movie TEXT] [--addon on|off] [--description TEXT]
                         [--set KEY=VALUE]... [--dry-run [--json]]
  ravelin2-cli campaigns remove FILE NAME [--dry-run [--json]]
  ravelin2-cli campaigns check FILE... [--kind ts|fs] [--json] [--strict]
  ravelin2-cli campaigns fix FILE... [--kind ts|fs] [--list-unlisted]
                         [--drop-dangling] [--normalise-values] [--dry-run]
                         [--json]
  ravelin2-cli ini get FILE SECTION KEY [--default TEXT]
  ravelin2-cli ini keys FILE SECTION
  ravelin2-cli ini sections FILE
  ravelin2-cli ini set FILE SECTION KEY VALUE [--dry-run [--json]]
  ravelin2-cli ini delete FILE SECTION [KEY] [--dry-run [--json]]

"ravelin2-cli campaigns --help" and "ravelin2-cli ini --help" tell more.
Text is shown and taken as UTF-8 unless --raw is given.
--dry-run on a command that writes prints the change it would make as a
unified diff instead of writing it.

Exit status: 0 done, 1 failed (the message is on stderr), 2 wrong command line.
)";

using CommandFunction = int (*)(const std::vector<std::string>&, FileSystem&, std::ostream&,
                                std::ostream&);

// `run` gets the words after `name`, without the group and command words.
struct Command {
    std::string_view name;
    CommandFunction run;
};

// Searched from the front by exact, case-sensitive comparison, so the first of two equal names
// would win.
constexpr Command kCampaignCommands[] = {
    {"list", runCampaignsList},     {"show", runCampaignsShow},   {"save", runCampaignsSave},
    {"remove", runCampaignsRemove}, {"check", runCampaignsCheck}, {"fix", runCampaignsFix},
};

constexpr Command kIniCommands[] = {
    {"get", runIniGet}, {"keys", runIniKeys},     {"sections", runIniSections},
    {"set", runIniSet}, {"delete", runIniDelete},
};

// `commands` views one of the tables above rather than holding a copy, so a table must live as
// long as its group; the static arrays do.
struct Group {
    std::string_view name;
    std::span<const Command> commands;
    std::string_view usage;
    std::string_view (*help)();
    std::string_view helpCommand;
};

const Group kGroups[] = {
    {"campaigns", kCampaignCommands, kCampaignsUsage, campaignsHelp,
     "ravelin2-cli campaigns --help"},
    {"ini", kIniCommands, kIniUsage, iniHelp, "ravelin2-cli ini --help"},
};

// Asked about the first word of each step and no other: in "campaigns list --help" the word is
// passed on to the list command.
bool isHelpWord(const std::string& word) {
    return word == "--help" || word == "-h";
}

int runGroup(const Group& group, const std::vector<std::string>& words, FileSystem& fs,
             std::ostream& out, std::ostream& err) {
    // Must come before the uses of words.front(), which needs at least one word.
    if (words.empty()) {
        return reportUsage(err, "a command is needed", group.usage, group.helpCommand);
    }
    if (isHelpWord(words.front())) {
        out << group.help();
        return kExitSuccess;
    }
    for (const Command& command : group.commands) {
        if (words.front() == command.name) {
            // For "campaigns check a.ini --json" the words here are check, a.ini, --json, and the
            // command gets a.ini, --json. With the command word alone, begin() + 1 equals end()
            // and the command gets an empty list.
            return command.run({words.begin() + 1, words.end()}, fs, out, err);
        }
    }
    return reportUsage(err, "unknown command \"" + words.front() + "\"", group.usage,
                       group.helpCommand);
}

}  // namespace

int runCli(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
           std::ostream& err) {
    constexpr std::string_view helpCommand = "ravelin2-cli --help";
    if (words.empty()) {
        return reportUsage(err, "a command is needed", kUsage, helpCommand);
    }
    const std::string& first = words.front();
    if (isHelpWord(first)) {
        out << kHelp;
        return kExitSuccess;
    }
    if (first == "--version") {
        // Unlike the help word, the version word takes nothing after it; the first extra word is
        // the one named.
        if (words.size() > 1) {
            return reportUsage(err, "unexpected argument \"" + words[1] + "\"", kUsage,
                               helpCommand);
        }
        out << "ravelin2-cli " << RAVELIN2_VERSION << '\n';
        return kExitSuccess;
    }
    for (const Group& group : kGroups) {
        if (first == group.name) {
            try {
                return runGroup(group, {words.begin() + 1, words.end()}, fs, out, err);
            } catch (const std::bad_alloc&) {
                // Every write is whole or not at all, so this is all there is to say.
                return reportFailure(err,
                                     "there was not enough memory to finish. Each file is "
                                     "as it was or written whole.");
            }
        }
    }
    return reportUsage(err, "unknown command \"" + first + "\"", kUsage, helpCommand);
}

}  // namespace rv2::cli
