#include "cli/ini_commands.h"

#include <algorithm>
#include <optional>

#include "cli/arguments.h"
#include "cli/dry_run.h"
#include "cli/file_text.h"
#include "core/campaigns.h"
#include "core/ini.h"

namespace rv2::cli {

namespace {

constexpr std::string_view kHelp =
    R"(usage: ravelin2-cli ini COMMAND FILE [SECTION [KEY [VALUE]]] [OPTIONS]

Reads and edits any INI file the way the game reads it: section and key names
match without regard to ASCII case, blanks around names and values are not
part of them, and only the first section of a name, and in it the first key,
counts.

Commands:
  get FILE SECTION KEY [--default TEXT]
                     prints the key's value (one pair of surrounding quotes
                     removed). A missing key, section or file fails with exit
                     status 1, unless --default is given: then TEXT is printed
                     as given and the status is 0 (a missing file still fails)
  keys FILE SECTION  the section's keys, one a line, in file order; a key the
                     section holds twice is listed twice (reads see only the
                     first). A missing section fails
  sections FILE      the file's sections, one a line, in file order; a section
                     the file holds twice is listed twice (reads see only the
                     first)
  set FILE SECTION KEY VALUE
                     sets the key, adding it or its section when missing, and
                     creates a missing file. Blanks around VALUE are not written
  delete FILE SECTION [KEY]
                     deletes the key, or the whole section with its lines.
                     Deleting what is not there changes nothing and succeeds

Options:
  --raw              take and show names and values as the file's bytes
  --dry-run          set and delete: write nothing, print the change as a
                     unified diff (nothing when nothing would change); where
                     the write would fail, the same message and status 1
  --json             with --dry-run: print the changed line ranges as JSON

A file is rewritten only when its bytes change, and every byte outside the
changed lines stays as it was (comments, blank lines, order, line ends).
New names that an INI file cannot hold (empty, with a line break, "]" in a
section name, "=" in a key or one beginning with ";" or "[", blanks at the
start or end) and values with a line break are refused before anything is
written; names that the file already holds (such as a section "[[name]]") can
be set and deleted.

Text is shown and taken as UTF-8 and converted from and to the file's
encoding (UTF-8 or Windows-1252; a new or ASCII-only file is Windows-1252); a
character that the file's encoding cannot hold is refused, and a byte of the
file that is not valid in its encoding is shown as U+FFFD. --raw passes bytes
unchanged instead. UTF-16 files are refused.

Exit status: 0 done, 1 failed (the message is on stderr), 2 wrong command line.
)";

constexpr std::string_view kHelpCommand = "ravelin2-cli ini --help";

constexpr OptionSpec kRawOnly[] = {{"--raw"}};
constexpr OptionSpec kWriteOptions[] = {{"--raw"}, {"--dry-run"}, {"--json"}};
constexpr OptionSpec kGetOptions[] = {{"--raw"}, {"--default", true}};

constexpr CommandSyntax kGetSyntax{"ravelin2-cli ini get FILE SECTION KEY [--default TEXT] [--raw]",
                                   kHelp,
                                   kHelpCommand,
                                   kGetOptions,
                                   3,
                                   3};
constexpr CommandSyntax kKeysSyntax{
    "ravelin2-cli ini keys FILE SECTION [--raw]", kHelp, kHelpCommand, kRawOnly, 2, 2};
constexpr CommandSyntax kSectionsSyntax{
    "ravelin2-cli ini sections FILE [--raw]", kHelp, kHelpCommand, kRawOnly, 1, 1};
constexpr CommandSyntax kSetSyntax{
    "ravelin2-cli ini set FILE SECTION KEY VALUE [--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kWriteOptions,
    4,
    4};
constexpr CommandSyntax kDeleteSyntax{
    "ravelin2-cli ini delete FILE SECTION [KEY] [--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kWriteOptions,
    2,
    3};

// A file opened for one command, with its text codec.
struct OpenFile {
    FileText text;
    TextCodec codec;
};

Result<OpenFile> openFile(FileSystem& fs, const std::string& path, MissingFile missing,
                          const Arguments& arguments) {
    Result<FileText> text = readFileText(fs, path, missing);
    if (!text) {
        return text.error();
    }
    const TextCodec codec(text->encoding, arguments.has("--raw"));
    return OpenFile{std::move(*text), codec};
}

// A name or value in the file's encoding, after the check that it can be stored.
Result<std::string> stored(const TextCodec& codec, std::string_view text, std::string_view what,
                           std::optional<std::string> problem) {
    if (problem) {
        return Error{std::string(what) + " \"" + std::string(text) + "\" " + *problem +
                     "; an INI file cannot hold it."};
    }
    return codec.stored(text, what);
}

// Section and key names in the file's encoding. A name that the file holds
// already can be set and deleted whatever it contains; a new one must be one
// that a new line of its own reads back as.
Result<std::string> storedSection(const TextCodec& codec, std::string_view bytes,
                                  std::string_view name) {
    Result<std::string> section = codec.stored(name, "The section name");
    if (section && !ini::sectionEntries(bytes, *section)) {
        return stored(codec, name, "The section name", ini::sectionNameProblem(name));
    }
    return section;
}

Result<std::string> storedKey(const TextCodec& codec, std::string_view bytes,
                              std::string_view section, std::string_view name) {
    Result<std::string> key = codec.stored(name, "The key name");
    if (!key) {
        return key;
    }
    const auto entries = ini::sectionEntries(bytes, section);
    if (!entries || std::none_of(entries->begin(), entries->end(), [&](const ini::Entry& entry) {
            return ini::sameName(entry.key, *key);
        })) {
        return stored(codec, name, "The key name", ini::keyNameProblem(name));
    }
    return key;
}

void printEach(std::ostream& out, const TextCodec& codec, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        out << codec.shown(name) << '\n';
    }
}

Status writeIfChanged(FileSystem& fs, const std::string& path, const ini::Document& document,
                      bool changed) {
    if (!changed) {
        return {};
    }
    if (const IoStatus status = fs.replace(path, document.bytes()); !status.ok()) {
        return Error{unableToWrite(path) + ". " + status.text};
    }
    return {};
}

}  // namespace

std::string_view iniHelp() {
    return kHelp;
}

int runIniGet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err) {
    auto parsed = parseCommand(words, kGetSyntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    const std::string& path = arguments.positionals[0];
    const Result<OpenFile> file = openFile(fs, path, MissingFile::IsError, arguments);
    if (!file) {
        return reportFailure(err, file.message());
    }
    const Result<std::string> section =
        file->codec.stored(arguments.positionals[1], "The section name");
    const Result<std::string> key = file->codec.stored(arguments.positionals[2], "The key name");
    for (const Result<std::string>* name : {&section, &key}) {
        if (!*name) {
            return reportFailure(err, name->message());
        }
    }
    if (const auto value = ini::findValue(file->text.bytes, *section, *key)) {
        out << file->codec.shown(ini::unquote(*value)) << '\n';
        return kExitSuccess;
    }
    if (const auto fallback = arguments.value("--default")) {
        out << *fallback << '\n';
        return kExitSuccess;
    }
    if (!ini::sectionEntries(file->text.bytes, *section)) {
        return reportFailure(
            err, "There is no section \"" + arguments.positionals[1] + "\" in " + path + ".");
    }
    return reportFailure(err, "There is no key \"" + arguments.positionals[2] +
                                  "\" in the section \"" + arguments.positionals[1] + "\" of " +
                                  path + ".");
}

int runIniKeys(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
               std::ostream& err) {
    auto parsed = parseCommand(words, kKeysSyntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    const std::string& path = arguments.positionals[0];
    const Result<OpenFile> file = openFile(fs, path, MissingFile::IsError, arguments);
    if (!file) {
        return reportFailure(err, file.message());
    }
    const Result<std::string> section =
        file->codec.stored(arguments.positionals[1], "The section name");
    if (!section) {
        return reportFailure(err, section.message());
    }
    if (!ini::sectionEntries(file->text.bytes, *section)) {
        return reportFailure(
            err, "There is no section \"" + arguments.positionals[1] + "\" in " + path + ".");
    }
    printEach(out, file->codec, ini::keyNames(file->text.bytes, *section));
    return kExitSuccess;
}

int runIniSections(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                   std::ostream& err) {
    auto parsed = parseCommand(words, kSectionsSyntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    const Result<OpenFile> file =
        openFile(fs, arguments.positionals[0], MissingFile::IsError, arguments);
    if (!file) {
        return reportFailure(err, file.message());
    }
    printEach(out, file->codec, ini::sectionNames(file->text.bytes));
    return kExitSuccess;
}

int runIniSet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err) {
    auto parsed = parseCommand(words, kSetSyntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    if (const auto problem = writeOptionsProblem(arguments)) {
        return reportUsage(err, *problem, kSetSyntax.usage, kHelpCommand);
    }
    return runWriteCommand(
        arguments, fs, out, err, [&](FileSystem& files, std::ostream&, std::ostream& errors) {
            const std::string& path = arguments.positionals[0];
            Result<OpenFile> file = openFile(files, path, MissingFile::ReadsEmpty, arguments);
            if (!file) {
                return reportFailure(errors, file.message());
            }
            const std::string& value = arguments.positionals[3];
            const std::string_view bytes = file->text.bytes;
            const Result<std::string> section =
                storedSection(file->codec, bytes, arguments.positionals[1]);
            if (!section) {
                return reportFailure(errors, section.message());
            }
            const Result<std::string> key =
                storedKey(file->codec, bytes, *section, arguments.positionals[2]);
            const Result<std::string> storedValue =
                stored(file->codec, value, "The value", ini::valueProblem(value));
            for (const Result<std::string>* text : {&key, &storedValue}) {
                if (!*text) {
                    return reportFailure(errors, text->message());
                }
            }
            // The line of a key held as "[name" would read as a section header.
            if (ini::trim(*key).starts_with('[') && storedValue->find(']') != std::string::npos) {
                return reportFailure(
                    errors, "The value \"" + value +
                                "\" contains \"]\", which would make the line of the key \"" +
                                arguments.positionals[2] +
                                "\" a section header; an INI file cannot hold it.");
            }
            ini::Document document(std::move(file->text.bytes));
            const bool changed = document.setValue(*section, *key, *storedValue);
            if (const Status written = writeIfChanged(files, path, document, changed); !written) {
                return reportFailure(errors, written.message());
            }
            return kExitSuccess;
        });
}

int runIniDelete(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                 std::ostream& err) {
    auto parsed = parseCommand(words, kDeleteSyntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& arguments = std::get<Arguments>(parsed);
    if (const auto problem = writeOptionsProblem(arguments)) {
        return reportUsage(err, *problem, kDeleteSyntax.usage, kHelpCommand);
    }
    return runWriteCommand(
        arguments, fs, out, err, [&](FileSystem& files, std::ostream&, std::ostream& errors) {
            const std::string& path = arguments.positionals[0];
            Result<OpenFile> file = openFile(files, path, MissingFile::IsError, arguments);
            if (!file) {
                return reportFailure(errors, file.message());
            }
            const Result<std::string> section =
                storedSection(file->codec, file->text.bytes, arguments.positionals[1]);
            if (!section) {
                return reportFailure(errors, section.message());
            }
            std::optional<std::string> key;
            if (arguments.positionals.size() == 3) {
                Result<std::string> stored =
                    storedKey(file->codec, file->text.bytes, *section, arguments.positionals[2]);
                if (!stored) {
                    return reportFailure(errors, stored.message());
                }
                key = std::move(*stored);
            }
            ini::Document document(std::move(file->text.bytes));
            bool changed = false;
            // Repeats are deleted too, so that what was deleted no longer reads back.
            if (key) {
                while (document.removeKey(*section, *key)) {
                    changed = true;
                }
            } else {
                while (document.eraseSection(*section)) {
                    changed = true;
                }
            }
            if (const Status written = writeIfChanged(files, path, document, changed); !written) {
                return reportFailure(errors, written.message());
            }
            return kExitSuccess;
        });
}

}  // namespace rv2::cli
