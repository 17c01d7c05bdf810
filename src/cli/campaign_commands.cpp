/*
 * Runs the list, show, save and remove commands on a campaign list file and prints their results
 * as text or JSON. Each run function hands its words and a constant syntax table to runCommand,
 * whose callback checks the options first, so that a wrong command line is answered before the
 * campaign file is read. The file's TextCodec then converts between the UTF-8 of the terminal and
 * the bytes of the file. Show looks up one section and splits it into the campaign's record and
 * the remaining keys, while save and remove do their change inside runWriteCommand, with the file
 * system that it passes in.
 */
#include "cli/campaign_commands.h"

#include <algorithm>
#include <array>
#include <optional>

#include "cli/arguments.h"
#include "cli/command_file.h"
#include "cli/dry_run.h"
#include "cli/json.h"
#include "core/campaigns.h"
#include "core/encoding.h"
#include "core/ini.h"
#include "core/paths.h"

namespace rv2::cli {

namespace {

// One text serves campaignsHelp and all four syntax tables. Nothing in the code ties it to the
// option tables and usage lines below, so a new or changed option has to be entered in each of
// them.
constexpr std::string_view kHelp =
    R"(usage: ravelin2-cli campaigns COMMAND FILE [NAME] [OPTIONS]

Reads and edits the campaign list files of Tiberian Sun (battle.ini) and
Firestorm (battlefs.ini).

Commands:
  list FILE          the names listed in "Battles", one a line, once for each
                     entry: in number order when the entries are numbered 1..n,
                     else in file order (lists from 0, with gaps or under names)
  show FILE NAME     the values of one campaign, then every other key of its
                     section (LongDescription, Side, ...) in file order, a
                     repeated key each time; --json lists those in "otherKeys"
                     as {"key": ..., "value": ...}
  save FILE NAME     writes the campaign's values; a new campaign is also added
                     to "Battles", under the lowest free number
  remove FILE NAME   erases the campaign's section and its "Battles" entries
  check FILE...      reports what would show the lists wrongly (check --help)
  fix FILE...        mends what check finds where there is one safe answer
                     (fix --help)

Options:
  --kind ts|fs       Tiberian Sun or Firestorm; by default from the file name
                     (battle.ini or battlefs.ini, any case); show and save need it
  --json             list and show: print JSON; save and remove with --dry-run:
                     print the changed line ranges as JSON
  --raw              take and show names and values as the file's bytes
  --dry-run          save and remove: write nothing, print the change as a
                     unified diff (nothing when nothing would change); where
                     the write would fail, the same message and status 1

Values for save (a value not given keeps what the campaign has; a new
campaign starts with empty values, no CD and the add-on off):
  --cd any|gdi|nod|firestorm   the CD the campaign needs ("CD")
  --map TEXT                   the start map ("Scenario")
  --movie TEXT                 the final movie ("FinalMovie"), Tiberian Sun only
  --addon on|off               whether the add-on is required ("RequiredAddon"),
                               Firestorm only
  --description TEXT           the description ("Description")
  --set KEY=VALUE              any other key of the campaign's section, such
                               as Side=1; repeatable, written in the order
                               given after the values above. The keys that the
                               options above write are refused: give them with
                               their own options

list, show and remove need an existing file; save creates a missing one. show
fails for a campaign that has no section; remove of a campaign that is not
there changes nothing and succeeds. A file is rewritten only when its bytes
change, and every byte outside the changed lines stays as it was.

Text is shown and taken as UTF-8 and converted from and to the file's
encoding (UTF-8 or Windows-1252); a character that the file's encoding cannot
hold is refused. --raw passes bytes unchanged instead; JSON is always UTF-8,
so --raw and --json do not go together. UTF-16 files are refused.

Exit status: 0 done, 1 failed (the message is on stderr), 2 wrong command line.
)";

constexpr std::string_view kHelpCommand = "ravelin2-cli campaigns --help";

// Option words of --cd, by CD position. Option words match without regard to ASCII case.
constexpr std::array<std::string_view, 4> kCdOptions = {"any", "gdi", "nod", "firestorm"};

// The true after a name marks an option that takes a value; the others are plain switches.
constexpr OptionSpec kReadOptions[] = {{"--kind", true}, {"--json"}, {"--raw"}};
constexpr OptionSpec kRemoveOptions[] = {{"--kind", true}, {"--raw"}, {"--dry-run"}, {"--json"}};
// The second true of --set lets it be given more than once, and save reads it with values()
// instead of value().
constexpr OptionSpec kSaveOptions[] = {
    {"--kind", true},  {"--raw"},         {"--cd", true},          {"--map", true},
    {"--movie", true}, {"--addon", true}, {"--description", true}, {"--set", true, true},
    {"--dry-run"},     {"--json"},
};

// The options that write the keys of a campaign's record.
constexpr std::pair<std::string_view, std::string_view> kFieldOptions[] = {
    {"CD", "--cd"},
    {"Scenario", "--map"},
    {"FinalMovie", "--movie"},
    {"RequiredAddon", "--addon"},
    {"Description", "--description"},
};

// The two numbers at the end are the least and the most positional words. The callbacks index
// positional(0) and positional(1) without a check of their own and rely on these limits.
constexpr CommandSyntax kListSyntax{
    "ravelin2-cli campaigns list FILE [--kind ts|fs] [--json] [--raw]",
    kHelp,
    kHelpCommand,
    kReadOptions,
    1,
    1};
constexpr CommandSyntax kShowSyntax{
    "ravelin2-cli campaigns show FILE NAME [--kind ts|fs] [--json] [--raw]",
    kHelp,
    kHelpCommand,
    kReadOptions,
    2,
    2};
constexpr CommandSyntax kSaveSyntax{
    "ravelin2-cli campaigns save FILE NAME [--kind ts|fs] [--cd any|gdi|nod|firestorm] "
    "[--map TEXT] [--movie TEXT] [--addon on|off] [--description TEXT] [--set KEY=VALUE]... "
    "[--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kSaveOptions,
    2,
    2};
constexpr CommandSyntax kRemoveSyntax{
    "ravelin2-cli campaigns remove FILE NAME [--kind ts|fs] [--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kRemoveOptions,
    2,
    2};

// The kind that --kind gives, else the file name's; an error message for the
// usage line when neither tells it.
Result<CampaignKind> campaignKind(const Arguments& arguments, const std::string& path) {
    // A given --kind wins over the file name: battle.ini with --kind fs is handled as Firestorm. A
    // word that is neither ts nor fs is an error and does not fall back to the name.
    if (const auto kind = arguments.value("--kind")) {
        if (ini::sameName(*kind, "ts")) {
            return CampaignKind::TiberianSun;
        }
        if (ini::sameName(*kind, "fs")) {
            return CampaignKind::Firestorm;
        }
        return Error{"--kind must be ts or fs, not \"" + *kind + "\""};
    }
    if (const auto kind = kindFromFileName(fileNamePart(path))) {
        return *kind;
    }
    return Error{"cannot tell from the name \"" + fileNamePart(path) +
                 "\" whether it is a Tiberian Sun or a Firestorm file; give --kind ts|fs"};
}

// A --kind given to a command that does not need the kind must still name one.
std::optional<std::string> givenKindProblem(const Arguments& arguments, const std::string& path) {
    // Without this test campaignKind would go on to the file name, and list or remove would refuse
    // a file called other.ini although they do not need its kind.
    if (arguments.has("--kind")) {
        if (const auto kind = campaignKind(arguments, path); !kind) {
            return kind.message();
        }
    }
    return std::nullopt;
}

// The campaign name in the file's encoding, or why the file cannot hold it.
Result<std::string> storedName(const TextCodec& codec, std::string_view name) {
    // The name is judged as it was typed, before conversion, so that a name which breaks the rules
    // gets that message and not one about the encoding.
    if (auto problem = campaignNameProblem(name)) {
        return Error{std::move(*problem)};
    }
    return storedText(codec, name, "The campaign name");
}

// These are the words that --kind takes, so the "kind" of the JSON output can be given back on a
// command line.
std::string_view kindWord(CampaignKind kind) {
    return kind == CampaignKind::TiberianSun ? "ts" : "fs";
}

// A missing text becomes the bare JSON word null, which a reader can tell from the quoted string
// "null".
std::string jsonOrNull(std::optional<std::string_view> text) {
    return text ? jsonString(*text) : "null";
}

// The entries of the section whose keys are not the record's, in file order.
std::vector<ini::Entry> otherEntries(CampaignKind kind, const std::vector<ini::Entry>& entries) {
    // Which keys belong to the record depends on the kind, so the same section can give different
    // lists for ts and fs.
    const std::span<const std::string_view> fields = campaignFieldKeys(kind);
    std::vector<ini::Entry> others;
    for (const ini::Entry& entry : entries) {
        // A line without a value is left out. Keys are compared with sameName as elsewhere, and a
        // key that occurs twice is kept twice, as show promises.
        if (entry.hasValue &&
            std::none_of(fields.begin(), fields.end(),
                         [&](std::string_view field) { return ini::sameName(field, entry.key); })) {
            others.push_back(entry);
        }
    }
    return others;
}

void printRecordJson(std::ostream& out, const TextCodec& codec, std::string_view name,
                     CampaignKind kind, const CampaignRecord& record,
                     const std::vector<ini::Entry>& others) {
    // Empty when the stored text is no known CD code. The JSON then has the text as it stands in
    // "cd" and null in "cdOption", so an odd value is still visible.
    const auto cd = cdPositionFromCode(record.cd);
    out << "{\n  \"name\": " << jsonString(name) << ",\n  \"kind\": \"" << kindWord(kind)
        << "\",\n  \"cd\": " << jsonString(codec.shown(record.cd)) << ",\n  \"cdOption\": "
        << jsonOrNull(cd ? std::optional(kCdOptions[static_cast<std::size_t>(*cd)]) : std::nullopt)
        << ",\n  \"scenario\": " << jsonString(codec.shown(record.scenario)) << ",\n";
    if (kind == CampaignKind::TiberianSun) {
        out << "  \"finalMovie\": " << jsonString(codec.shown(record.finalMovie)) << ",\n";
    } else {
        // Two questions are asked of this optional: whether the text could be understood at all,
        // and if so whether it means on. Text that is not understood gives null in "addon", not
        // false.
        const auto addon = addonFromText(record.requiredAddon);
        out << "  \"requiredAddon\": " << jsonString(codec.shown(record.requiredAddon))
            << ",\n  \"addon\": " << (addon ? (*addon ? "true" : "false") : "null") << ",\n";
    }
    out << "  \"description\": " << jsonString(codec.shown(record.description))
        << ",\n  \"otherKeys\": [";
    // The separator goes before each entry: a line break for the first and a comma with a line
    // break for the rest, so no comma trails. With no entries nothing is written between the
    // brackets, and the closing text below gives "[]".
    std::string_view separator = "\n    ";
    for (const ini::Entry& entry : others) {
        out << separator << "{\"key\": " << jsonString(codec.shown(entry.key))
            << ", \"value\": " << jsonString(codec.shown(ini::unquote(entry.rawValue))) << "}";
        separator = ",\n    ";
    }
    out << (others.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

void printRecordText(std::ostream& out, const TextCodec& codec, std::string_view name,
                     CampaignKind kind, const CampaignRecord& record,
                     const std::vector<ini::Entry>& others) {
    const auto line = [&](std::string_view label, std::string_view value,
                          std::optional<std::string_view> meaning = std::nullopt) {
        constexpr std::size_t kValueColumn = 15;
        // Values start in column 15, counted from 0. "CD:" has 3 characters and gets 12 blanks,
        // "RequiredAddon:" has 14 and gets one. "LongDescription:" has 16, where the subtraction
        // would wrap around, so a label of 15 or more gets a single blank.
        out << label
            << std::string(label.size() < kValueColumn ? kValueColumn - label.size() : 1, ' ')
            << value;
        if (meaning) {
            out << " (" << *meaning << ")";
        }
        out << '\n';
    };
    line("Campaign:", name);
    const auto cd = cdPositionFromCode(record.cd);
    // kCdRowTexts is indexed with the same position as kCdOptions. Without a known position the
    // stored text is printed with no meaning in brackets.
    line("CD:", codec.shown(record.cd),
         cd ? std::optional(kCdRowTexts[static_cast<std::size_t>(*cd)]) : std::nullopt);
    line("Scenario:", codec.shown(record.scenario));
    if (kind == CampaignKind::TiberianSun) {
        line("FinalMovie:", codec.shown(record.finalMovie));
    } else {
        const auto addon = addonFromText(record.requiredAddon);
        line("RequiredAddon:", codec.shown(record.requiredAddon),
             addon ? std::optional<std::string_view>(*addon ? "on" : "off") : std::nullopt);
    }
    line("Description:", codec.shown(record.description));
    for (const ini::Entry& entry : others) {
        // The label is the key as the file spells it, and quotes around the value are taken off,
        // as in the JSON output.
        line(codec.shown(entry.key) + ":", codec.shown(ini::unquote(entry.rawValue)));
    }
}

}  // namespace

std::string_view campaignsHelp() {
    return kHelp;
}

int runCampaignsList(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err) {
    return runCommand(words, kListSyntax, out, err, [&](const CommandRun& run) {
        const std::string& path = run.positional(0);
        // The kind is only checked here, not used further: listing works the same way for both
        // games.
        if (const auto problem = givenKindProblem(run.arguments, path)) {
            return run.usage(*problem);
        }
        if (const auto problem = rawJsonProblem(run.arguments)) {
            return run.usage(*problem);
        }
        // Names go out as their place in the list is settled. One that is
        // not ASCII waits for the file's encoding, known at the end.
        const bool raw = run.has("--raw");
        const bool json = run.has("--json");
        // Empty during the scan and set after it. The lambda below reads it on each call, so it
        // tells names printed early from names printed once the encoding is known.
        std::optional<TextCodec> known;
        OutputBuffer buffer(out);
        // Also serves as the sign that no name has been written: it changes with the first one,
        // and the end of the output is chosen by comparing it.
        std::string_view separator = "[\n  ";
        const auto listed = [&](std::string_view name) {
            if (json) {
                buffer.add(separator);
                // Before the codec is known the name goes out unconverted. That is right because
                // ASCII bytes mean the same in UTF-8 and Windows-1252, and --raw, which wants
                // untouched bytes, is refused together with --json.
                buffer.add(jsonString(known ? known->shown(name) : std::string(name)));
                separator = ",\n  ";
            } else if (known) {
                buffer.line(*known, name);
            } else {
                buffer.line(name);
            }
        };
        CampaignLister lister;
        // Lives outside the scan callback because the section can be spread over several pieces,
        // and the reader has to carry its state from one to the next.
        ini::SectionReader battles{std::string(kBattlesSection)};
        bool encodingNeeded = false;
        const Result<TextCodec> codec =
            scanCommandFile(fs, path, run, [&](std::string_view piece, PieceFacts facts) {
                battles.feed(piece, [&](ini::Entry entry) {
                    // With --raw a name counts as ASCII whatever it holds, since it is never
                    // converted. A piece that is ASCII as a whole spares the look at each value.
                    const bool ascii = raw || facts.ascii || isAscii(entry.rawValue);
                    // Stays set once a single name needs the encoding; later ASCII names must not
                    // reset it.
                    encodingNeeded = encodingNeeded || !ascii;
                    // The flag tells the lister whether this name may go out before the encoding
                    // is known; one that is not ASCII has to be held back.
                    lister.add(entry, facts.plain && ascii, listed);
                });
                // Reading can stop as soon as the section is complete. If a name is not ASCII it
                // goes on, because the bytes after the section also count in telling UTF-8 from
                // Windows-1252.
                return !battles.complete() || encodingNeeded;
            });
        if (!codec) {
            return run.failure(codec.message());
        }
        // Must come before finish, which hands out the names still waiting: they need the codec to
        // be shown as UTF-8.
        known = *codec;
        lister.finish(listed);
        if (json) {
            // An unchanged separator means that no name was written, so the opening bracket is
            // still missing and the whole empty list is printed.
            buffer.add(separator == "[\n  " ? "[]\n" : "\n]\n");
        }
        buffer.flush();
        return kExitSuccess;
    });
}

int runCampaignsShow(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err) {
    return runCommand(words, kShowSyntax, out, err, [&](const CommandRun& run) {
        const std::string& path = run.positional(0);
        const std::string& name = run.positional(1);
        // Unlike list, show cannot do without the kind: it decides which keys form the record and
        // which are printed as other keys.
        const Result<CampaignKind> kind = campaignKind(run.arguments, path);
        if (!kind) {
            return run.usage(kind.message());
        }
        if (const auto problem = rawJsonProblem(run.arguments)) {
            return run.usage(*problem);
        }
        // The name is passed as a function because it can only be converted once the encoding has
        // been found, which happens within this same read.
        const Result<SectionLookup> section = SectionLookup::read(
            fs, path, run, [&](const TextCodec& codec) { return storedName(codec, name); });
        if (!section) {
            return run.failure(section.message());
        }
        const std::vector<ini::Entry>* entries = section->entries();
        // No entries pointer means that the file has no such section. That is a failure with
        // status 1, even if "Battles" lists the name.
        if (!entries) {
            return run.failure("There is no campaign \"" + name + "\" in " + path + ".");
        }
        const TextCodec& codec = section->codec();
        const CampaignRecord record = readCampaign(*kind, *entries);
        const std::vector<ini::Entry> others = otherEntries(*kind, *entries);
        if (run.has("--json")) {
            printRecordJson(out, codec, name, *kind, record, others);
        } else {
            printRecordText(out, codec, name, *kind, record, others);
        }
        return kExitSuccess;
    });
}

int runCampaignsSave(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                     std::ostream& err) {
    return runCommand(words, kSaveSyntax, out, err, [&](const CommandRun& run) {
        const std::string& path = run.positional(0);
        const std::string& name = run.positional(1);
        const Result<CampaignKind> kind = campaignKind(run.arguments, path);
        if (!kind) {
            return run.usage(kind.message());
        }
        // These two checks need the kind, so they follow it. A value that the file's game has no
        // key for is refused and not silently dropped.
        if (*kind == CampaignKind::Firestorm && run.has("--movie")) {
            return run.usage(
                "--movie is for Tiberian Sun files only; Firestorm campaigns have no final "
                "movie");
        }
        if (*kind == CampaignKind::TiberianSun && run.has("--addon")) {
            return run.usage("--addon is for Firestorm files only");
        }
        // Starts with nothing set. A field that stays unset tells saveCampaign to keep what the
        // campaign has, which is why an option not given must not be filled with a default here.
        CampaignValues values;
        if (const auto cd = run.arguments.value("--cd")) {
            for (std::size_t position = 0; position < kCdOptions.size(); ++position) {
                if (ini::sameName(*cd, kCdOptions[position])) {
                    // The place in kCdOptions is the CD position itself: "nod" gives 2. The words
                    // differ from one another, so at most one matches and the loop needs no break.
                    values.cdPosition = static_cast<int>(position);
                }
            }
            // Tests whether a position was set, not its value: "any" is position 0 and is
            // accepted.
            if (!values.cdPosition) {
                return run.usage("--cd must be any, gdi, nod or firestorm, not \"" + *cd + "\"");
            }
        }
        if (const auto text = run.arguments.value("--addon")) {
            if (!ini::sameName(*text, "on") && !ini::sameName(*text, "off")) {
                return run.usage("--addon must be on or off, not \"" + *text + "\"");
            }
            values.addon = ini::sameName(*text, "on");
        }
        // Each record key has its own option, so that no key is given two ways.
        std::vector<KeyValue> otherKeys;
        for (const std::string& assignment : run.arguments.values("--set")) {
            // Only the first equals sign divides: "Note=a=b" gives the key "Note" and the value
            // "a=b". "Side=" is accepted here and gives an empty value.
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos) {
                return run.usage("--set takes KEY=VALUE, not \"" + assignment + "\"");
            }
            std::string key = assignment.substr(0, equals);
            const std::span<const std::string_view> fields = campaignFieldKeys(*kind);
            for (const auto& [field, option] : kFieldOptions) {
                // The second condition keeps to the record keys of this kind. Without it the
                // message could point to an option that was refused above, such as --movie for a
                // Firestorm file.
                if (ini::sameName(key, field) && std::ranges::find(fields, field) != fields.end()) {
                    return run.usage("--set cannot give \"" + key + "\"; use " +
                                     std::string(option));
                }
            }
            otherKeys.emplace_back(std::move(key), assignment.substr(equals + 1));
        }

        if (const auto problem = writeOptionsProblem(run.arguments)) {
            return run.usage(*problem);
        }
        // Pairs each option with the field it fills, so that the two loops below treat the same
        // three texts. The pointers lead into values, which therefore has to stay in place until
        // they have been used.
        const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
            {"--map", &values.scenario},
            {"--movie", &values.finalMovie},
            {"--description", &values.description},
        };
        // Joins the typed texts that will be stored, for codecFor to take into account when it
        // settles the encoding. A text left out here would still be converted with that codec
        // later. The --cd and --addon words are not needed, as they are fixed ASCII words.
        std::string given = name;
        for (const auto& [option, field] : texts) {
            given += run.arguments.value(option).value_or("");
        }
        for (const auto& [key, value] : otherKeys) {
            given += key + value;
        }
        const Result<TextCodec> codec = codecFor(fs, path, run, given);
        if (!codec) {
            return run.failure(codec.message());
        }
        const Result<std::string> section = storedName(*codec, name);
        if (!section) {
            return run.failure(section.message());
        }
        // Only the values given are sent: the others are kept as the save
        // finds them under the file's lock.
        for (const auto& [option, field] : texts) {
            const auto text = run.arguments.value(option);
            if (!text) {
                continue;
            }
            const std::string what = "The " + std::string(option) + " text";
            // Checked as typed, before conversion, so that the message speaks of the option's text
            // and names what the ini format cannot hold.
            if (const auto problem = ini::valueProblem(*text)) {
                return run.failure(what + " " + *problem +
                                   "; a campaign list file cannot hold it.");
            }
            Result<std::string> stored = storedText(*codec, *text, what);
            if (!stored) {
                return run.failure(stored.message());
            }
            *field = std::move(*stored);
        }
        // Looks at all the --set pairs together and before any is converted. As with the other
        // texts, a problem found here ends the command before the write starts.
        if (auto problem = otherKeysProblem(*kind, otherKeys)) {
            return run.failure(*problem);
        }
        for (auto& [key, value] : otherKeys) {
            Result<std::string> storedKey = storedText(*codec, key, "The --set key");
            if (!storedKey) {
                return run.failure(storedKey.message());
            }
            Result<std::string> storedValue = storedText(*codec, value, "The --set value");
            if (!storedValue) {
                return run.failure(storedValue.message());
            }
            // The order of the command line is kept, since the help promises that the keys are
            // written in the order given.
            values.otherKeys.emplace_back(std::move(*storedKey), std::move(*storedValue));
        }
        // The callback has to use the run and the file system it is handed, not the outer ones:
        // with --dry-run nothing may be written, and a save through fs would go straight to the
        // file. The captured references are to locals of this function, which last until the call
        // returns.
        return runWriteCommand(run, fs, [&](const CommandRun& write, FileSystem& files) {
            const Status saved = saveCampaign(files, *kind, path, *section, values);
            return saved ? kExitSuccess : write.failure(saved.message());
        });
    });
}

int runCampaignsRemove(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                       std::ostream& err) {
    return runCommand(words, kRemoveSyntax, out, err, [&](const CommandRun& run) {
        const std::string& path = run.positional(0);
        const std::string& name = run.positional(1);
        if (const auto problem = givenKindProblem(run.arguments, path)) {
            return run.usage(*problem);
        }
        if (const auto problem = writeOptionsProblem(run.arguments)) {
            return run.usage(*problem);
        }
        // The file must exist; what else it is, the core's read says.
        if (!fs.isFile(path)) {
            // Opened for its error message only. A missing file fails here and is not taken for an
            // empty one by the steps below; if it does open, the result is dropped and the command
            // goes on.
            if (const Result<CommandFile> file =
                    openCommandFile(fs, path, MissingFile::IsError, run);
                !file) {
                return run.failure(file.message());
            }
        }
        // Only the name is given, as remove stores no new text in the file.
        const Result<TextCodec> codec = codecFor(fs, path, run, name);
        if (!codec) {
            return run.failure(codec.message());
        }
        const Result<std::string> section = storedName(*codec, name);
        if (!section) {
            return run.failure(section.message());
        }
        // The kind is not passed on, which is why --kind was merely checked above. As in save, the
        // change goes through the file system handed to the callback, so that --dry-run holds.
        return runWriteCommand(run, fs, [&](const CommandRun& write, FileSystem& files) {
            const Status removed = removeCampaign(files, path, *section);
            return removed ? kExitSuccess : write.failure(removed.message());
        });
    });
}

}  // namespace rv2::cli
