#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

// The words of a command line after the command's own name, and the way a
// command ends: its exit status and, on failure, the message on stderr.
namespace rv2::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command could not do its work
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

struct OptionSpec {
    std::string_view name;  // with its dashes: "--json"
    bool takesValue = false;
    bool repeatable = false;
};

struct Arguments {
    std::vector<std::string> positionals;
    bool help = false;  // "--help" or "-h" was given as an option
    // Options that were given, in the order given; a flag maps to the empty text.
    std::multimap<std::string, std::string, std::less<>> options;

    bool has(std::string_view option) const { return options.contains(option); }
    std::optional<std::string> value(std::string_view option) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(std::string_view option) const;
};

// A usage error when both --raw and --json are given: JSON text is always UTF-8.
std::optional<std::string> rawJsonProblem(const Arguments& arguments);

// Options are the words that begin with "--", as "--name value" or
// "--name=value", and "-h"; every other word is a positional, so values such
// as "-1" need no quoting. "--help" and "-h" are known to every command. "--"
// ends the options. An unknown option, one that lacks its value, or one given
// twice that is not repeatable, is an error.
Result<Arguments> parseArguments(const std::vector<std::string>& words,
                                 std::span<const OptionSpec> options);

// What one command accepts, and where its help is.
struct CommandSyntax {
    std::string_view usage;        // the command's usage line
    std::string_view help;         // the help text that --help prints
    std::string_view helpCommand;  // the command line that prints it
    std::span<const OptionSpec> options;
    std::size_t minPositionals = 0;
    std::size_t maxPositionals = 0;
};

// The command's arguments, or the status the command ends with: 0 after
// printing the help, kExitUsage after a usage error.
std::variant<Arguments, int> parseCommand(const std::vector<std::string>& words,
                                          const CommandSyntax& syntax, std::ostream& out,
                                          std::ostream& err);

// One run of a command: its arguments and where it reports.
struct CommandRun {
    const Arguments& arguments;
    const CommandSyntax& syntax;
    std::ostream& out;
    std::ostream& err;

    const std::string& positional(std::size_t at) const { return arguments.positionals[at]; }
    bool has(std::string_view option) const { return arguments.has(option); }
    // A wrong command line: the message, the usage line and where the help is.
    int usage(std::string_view message) const;
    // A command that could not do its work.
    int failure(std::string_view message) const;
};

// Parses the words of a command; help and a wrong command line end the
// command here, anything else runs `body`, whose result is the exit status.
int runCommand(const std::vector<std::string>& words, const CommandSyntax& syntax,
               std::ostream& out, std::ostream& err,
               const std::function<int(const CommandRun&)>& body);

// Writes "ravelin2-cli: MESSAGE" to `err` and returns kExitFailure.
int reportFailure(std::ostream& err, std::string_view message);

// Writes the message, the usage line and where the help is; returns kExitUsage.
int reportUsage(std::ostream& err, std::string_view message, std::string_view usage,
                std::string_view helpCommand);

}  // namespace rv2::cli
