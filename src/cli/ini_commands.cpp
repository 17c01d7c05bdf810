/*
 * Carries out the commands that read and edit one INI file: each hands its words and a syntax
 * table to runCommand and does its work in the callback. Names and values arrive as typed and are
 * compared in the file's own bytes, so they are converted with a TextCodec once the encoding is
 * known. The reading commands look up or scan the file and show the result through the codec. The
 * writing commands nest three callbacks, runCommand, runWriteCommand and editIniFile, and change
 * an ini::Document in the innermost. A failure becomes a message given to run.failure, whose
 * result is the exit status.
 */
#include "cli/ini_commands.h"

#include <optional>

#include "cli/arguments.h"
#include "cli/command_file.h"
#include "cli/dry_run.h"
#include "core/campaigns.h"
#include "core/encoding.h"
#include "core/ini.h"

namespace rv2::cli {

namespace {

std::string noSection(std::string_view section, std::string_view path) {
    return "There is no section \"" + std::string(section) + "\" in " + std::string(path) + ".";
}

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
// The `true` marks an option that takes the next word as its value; the other options are plain
// switches.
constexpr OptionSpec kGetOptions[] = {{"--raw"}, {"--default", true}};

// The two numbers at the end are the fewest and the most positional words. The callbacks read
// run.positional(n) without a check of their own, so these bounds have to cover each index they
// use: 3 and 3 here allow the indexes 0 to 2.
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
constexpr OptionSpec kWriteOptions[] = {{"--raw"}, {"--dry-run"}, {"--json"}};
constexpr CommandSyntax kSetSyntax{
    "ravelin2-cli ini set FILE SECTION KEY VALUE [--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kWriteOptions,
    4,
    4};
// Two or three words: the third, KEY, is optional, and its presence decides between deleting a key
// and deleting the section.
constexpr CommandSyntax kDeleteSyntax{
    "ravelin2-cli ini delete FILE SECTION [KEY] [--raw] [--dry-run [--json]]",
    kHelp,
    kHelpCommand,
    kWriteOptions,
    2,
    3};

// A name or value in the file's encoding, after the check that it can be stored.
Result<std::string> stored(const TextCodec& codec, std::string_view text, std::string_view what,
                           std::optional<std::string> problem) {
    // The caller works out `problem` from the text as typed, and it is reported ahead of any
    // conversion error. The message quotes the typed text, not its converted bytes.
    if (problem) {
        return Error{std::string(what) + " \"" + std::string(text) + "\" " + *problem +
                     "; an INI file cannot hold it."};
    }
    return storedText(codec, text, what);
}

// Section and key names in the file's encoding. A name that the file holds
// already can be set and deleted whatever it contains; a new one must be one
// that a new line of its own reads back as.
Result<std::string> storedSection(const TextCodec& codec, ini::Document& document,
                                  std::string_view name) {
    // The conversion comes first because the document is searched by the file's bytes. A name that
    // cannot be converted skips the lookup and is returned as the error it is; a name that is
    // found skips the check for new names.
    Result<std::string> section = storedText(codec, name, "The section name");
    if (section && !document.findSection(*section)) {
        return stored(codec, name, "The section name", ini::sectionNameProblem(name));
    }
    return section;
}

// `section` must already be in the file's encoding, as storedSection returns it, while `name` is
// still as typed.
Result<std::string> storedKey(const TextCodec& codec, ini::Document& document,
                              std::string_view section, std::string_view name) {
    Result<std::string> key = storedText(codec, name, "The key name");
    if (!key) {
        return key;
    }
    // Stays false when the section is missing, so that a key for a section yet to be added is
    // checked as a new name.
    bool held = false;
    if (const auto range = document.findSection(section)) {
        // Walks the lines after the header up to, but not including, range->end, and stops at the
        // first match. Lines of kind Other count as well as entries, so a name on such a line is
        // also taken as held.
        for (std::size_t line = range->header + 1; line < range->end && !held; ++line) {
            const ini::LineInfo info = document.info(line);
            held = (info.kind == ini::LineKind::Entry || info.kind == ini::LineKind::Other) &&
                   ini::sameName(info.name, *key);
        }
    }
    if (!held) {
        return stored(codec, name, "The key name", ini::keyNameProblem(name));
    }
    return key;
}

}  // namespace

std::string_view iniHelp() {
    return kHelp;
}

// Looks the section up first and the key in its entries after that, so a failed read, a missing
// section and a missing key each end in a message of their own.
int runIniGet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err) {
    return runCommand(words, kGetSyntax, out, err, [&](const CommandRun& run) {
        // The callback may use the indexes 0 to 2, which kGetSyntax guarantees.
        const std::string& path = run.positional(0);
        // A key that is not ASCII is stored as the encoding of the whole file has it.
        const bool keyInEveryEncoding = run.has("--raw") || isAscii(run.positional(2));
        // The section name is converted inside a callback because the codec exists only once the
        // read has settled on an encoding. The last argument is true for a key such as "é", which
        // is the one byte E9 in Windows-1252 but C3 A9 in UTF-8; an ASCII key has the same bytes
        // in both.
        const Result<SectionLookup> section = SectionLookup::read(
            fs, path, run,
            [&](const TextCodec& codec) {
                return storedText(codec, run.positional(1), "The section name");
            },
            !keyInEveryEncoding);
        // Only a failed read or conversion ends here, before --default is looked at, so the
        // default does not hide a missing file. A missing section is no error at this point: it
        // shows as null entries.
        if (!section) {
            return run.failure(section.message());
        }
        const TextCodec& codec = section->codec();
        const std::vector<ini::Entry>* entries = section->entries();
        const Result<std::string> key = storedText(codec, run.positional(2), "The key name");
        if (!key) {
            return run.failure(key.message());
        }
        // Null entries are treated like a key that is not found, so both cases go on to the
        // default below. The quotes are removed from the stored bytes before these are converted
        // for display.
        if (const auto value = entries ? ini::findValue(*entries, *key) : std::nullopt) {
            out << codec.shown(ini::unquote(*value)) << '\n';
            return kExitSuccess;
        }
        // Printed without the codec, since the text comes from the command line and not from the
        // file. The test stands before both messages below, so the default covers a missing
        // section as well as a missing key.
        if (const auto fallback = run.arguments.value("--default")) {
            out << *fallback << '\n';
            return kExitSuccess;
        }
        if (!entries) {
            return run.failure(noSection(run.positional(1), path));
        }
        return run.failure("There is no key \"" + run.positional(2) + "\" in the section \"" +
                           run.positional(1) + "\" of " + path + ".");
    });
}

namespace {

// The keys of a section whose name reads the same in every encoding, each
// printed as it is read; from the first key that is not ASCII on, they wait
// for the file's encoding, known at the end.
int printKeys(const CommandRun& run, FileSystem& fs, std::ostream& out, const std::string& path,
              const std::string& section) {
    const bool raw = run.has("--raw");
    OutputBuffer buffer(out);
    ini::SectionReader reader(section);
    // Owns copies of the keys that have to wait, because a piece is only at hand during its
    // callback. The views in `held` point into it, so it must live until they are printed.
    ini::TextStore text;
    std::vector<std::string_view> held;
    bool encodingNeeded = false;
    const Result<TextCodec> codec =
        scanCommandFile(fs, path, run, [&](std::string_view piece, PieceFacts facts) {
            reader.feed(piece, [&](ini::Entry entry) {
                // A line without a value is not listed as a key; runIniKeys applies the same rule
                // on its other path.
                if (!entry.hasValue) {
                    return;
                }
                // The cheap answers come first: with --raw, or in a piece that is ASCII
                // throughout, the key itself need not be examined.
                const bool ascii = raw || facts.ascii || isAscii(entry.key);
                encodingNeeded = encodingNeeded || !ascii;
                // Once one key is held, all later ones are held too, which keeps the file order.
                // With the keys A, é, B, A goes to the buffer while é and B wait, and the output
                // is still A, é, B.
                if (held.empty() && facts.plain && ascii) {
                    buffer.line(entry.key);
                } else {
                    held.push_back(text.keep(entry.key));
                }
            });
            // True asks for more of the file. Reading can stop when the section is complete,
            // unless a key that is not ASCII waits: the bytes after the section can still decide
            // the encoding.
            return !reader.complete() || encodingNeeded;
        });
    if (!codec) {
        return run.failure(codec.message());
    }
    if (!reader.found()) {
        return run.failure(noSection(section, path));
    }
    // The buffer and printLines write to the same stream, so the buffered keys must go out first
    // or they would follow the held ones.
    buffer.flush();
    printLines(out, *codec, held);
    return kExitSuccess;
}

}  // namespace

int runIniKeys(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
               std::ostream& err) {
    return runCommand(words, kKeysSyntax, out, err, [&](const CommandRun& run) {
        const std::string& path = run.positional(0);
        const std::string& section = run.positional(1);
        const bool raw = run.has("--raw");
        // Such a section name has the same bytes in either encoding, so it can be matched while
        // the file is being read. Any other name needs the encoding before the search, which is
        // what the lookup below provides.
        if (raw || isAscii(section)) {
            return printKeys(run, fs, out, path, section);
        }
        const Result<SectionLookup> lookup = SectionLookup::read(
            fs, path, run,
            [&](const TextCodec& codec) { return storedText(codec, section, "The section name"); });
        if (!lookup) {
            return run.failure(lookup.message());
        }
        // The entries belong to `lookup`, which therefore has to stay alive until the names are
        // printed.
        const std::vector<ini::Entry>* entries = lookup->entries();
        if (!entries) {
            return run.failure(noSection(section, path));
        }
        std::vector<std::string_view> names;
        names.reserve(entries->size());
        for (const ini::Entry& entry : *entries) {
            if (entry.hasValue) {
                names.push_back(entry.key);
            }
        }
        printLines(out, lookup->codec(), names);
        return kExitSuccess;
    });
}

int runIniSections(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                   std::ostream& err) {
    return runCommand(words, kSectionsSyntax, out, err, [&](const CommandRun& run) {
        ini::SectionNameGather sections;
        const Result<TextCodec> codec =
            scanCommandFile(fs, run.positional(0), run, [&](std::string_view piece, PieceFacts) {
                sections.feed(piece);
                // The scan never stops early, as a section header may stand anywhere up to the
                // last line. The names are printed after it, when the codec is known.
                return true;
            });
        if (!codec) {
            return run.failure(codec.message());
        }
        printLines(out, *codec, sections.names());
        return kExitSuccess;
    });
}

// Converts and checks the section, the key and the value before the document is touched, so a
// refused word leaves it unchanged.
int runIniSet(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
              std::ostream& err) {
    return runCommand(words, kSetSyntax, out, err, [&](const CommandRun& command) {
        // A bad combination of options is a usage error and is answered before the file is opened.
        if (const auto problem = writeOptionsProblem(command.arguments)) {
            return command.usage(*problem);
        }
        // The edit has to go through the `files` handed in here and not the captured `fs`, since
        // runWriteCommand decides what a write does, as for --dry-run.
        return runWriteCommand(command, fs, [&](const CommandRun& run, FileSystem& files) {
            const std::string& path = run.positional(0);
            // With ReadsEmpty a missing file is edited as an empty document, which is how `set`
            // comes to create it.
            const Status set = editIniFile(
                files, path, MissingFile::ReadsEmpty,
                [&](ini::Document& document, TextEncoding encoding) -> Result<bool> {
                    const TextCodec codec(encoding, run.has("--raw"));
                    const std::string& value = run.positional(3);
                    // Comes before the key because storedKey searches the section under its stored
                    // name.
                    const Result<std::string> section =
                        storedSection(codec, document, run.positional(1));
                    if (!section) {
                        return section.error();
                    }
                    const Result<std::string> key =
                        storedKey(codec, document, *section, run.positional(2));
                    const Result<std::string> storedValue =
                        stored(codec, value, "The value", ini::valueProblem(value));
                    // The key is tested before the value, so when both are refused the message is
                    // about the key. Neither result may be dereferenced before this loop.
                    for (const Result<std::string>* text : {&key, &storedValue}) {
                        if (!*text) {
                            return text->error();
                        }
                    }
                    // The line of a key held as "[name" would read as a section header.
                    if (ini::trim(*key).starts_with('[') &&
                        storedValue->find(']') != std::string::npos) {
                        // For example, a held key "[a" with the value "b]" would give the line
                        // "[a=b]", which starts and ends like a header.
                        return Error{"The value \"" + value +
                                     "\" contains \"]\", which would make the line of the key \"" +
                                     run.positional(2) +
                                     "\" a section header; an INI file cannot hold it."};
                    }
                    return document.setValue(*section, *key, *storedValue);
                });
            return set ? kExitSuccess : run.failure(set.message());
        });
    });
}

int runIniDelete(const std::vector<std::string>& words, FileSystem& fs, std::ostream& out,
                 std::ostream& err) {
    return runCommand(words, kDeleteSyntax, out, err, [&](const CommandRun& command) {
        if (const auto problem = writeOptionsProblem(command.arguments)) {
            return command.usage(*problem);
        }
        return runWriteCommand(command, fs, [&](const CommandRun& run, FileSystem& files) {
            const std::string& path = run.positional(0);
            // Unlike `set`, a missing file is an error here, so a mistyped path is reported and no
            // file is created.
            const Status deleted =
                editIniFile(files, path, MissingFile::IsError,
                            [&](ini::Document& document, TextEncoding encoding) -> Result<bool> {
                                const TextCodec codec(encoding, run.has("--raw"));
                                const Result<std::string> section =
                                    storedSection(codec, document, run.positional(1));
                                if (!section) {
                                    return section.error();
                                }
                                bool changed = false;
                                // Repeats are deleted too, so that what was deleted no longer reads
                                // back.
                                if (run.arguments.positionals.size() == 3) {
                                    // kDeleteSyntax allows two words as well, so index 2 may be
                                    // read only in this branch.
                                    const Result<std::string> key =
                                        storedKey(codec, document, *section, run.positional(2));
                                    if (!key) {
                                        return key.error();
                                    }
                                    // Each call removes one occurrence and returns false when none
                                    // is left. For a key held twice, the first two calls return
                                    // true and the third ends the loop.
                                    while (document.removeKey(*section, *key)) {
                                        changed = true;
                                    }
                                } else {
                                    while (document.eraseSection(*section)) {
                                        changed = true;
                                    }
                                }
                                // False means that nothing matched, which is not a failure: the
                                // command still ends with kExitSuccess.
                                return changed;
                            });
            return deleted ? kExitSuccess : run.failure(deleted.message());
        });
    });
}

}  // namespace rv2::cli
