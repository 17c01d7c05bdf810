/*
 * Turns the words of a command line into options and positionals and settles how a command ends.
 * runCommand() drives it: parseCommand() parses the words, prints help or a usage error, or passes
 * the arguments on to the command's body. Parse errors come back as values and are written to the
 * error stream in one place, together with the usage line.
 */
#include "cli/arguments.h"

#include <algorithm>

namespace rv2::cli {

std::optional<std::string> Arguments::value(std::string_view option) const {
    const auto found = options.find(option);
    if (found == options.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> Arguments::values(std::string_view option) const {
    std::vector<std::string> given;
    // Equal keys in a multimap keep their order of insertion, which is the order on the command
    // line.
    const auto [first, last] = options.equal_range(option);
    for (auto at = first; at != last; ++at) {
        given.push_back(at->second);
    }
    return given;
}

Result<Arguments> parseArguments(const std::vector<std::string>& words,
                                 std::span<const OptionSpec> options) {
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // This only sees words in option position: in "--name --help", where the option takes a
        // value, "--help" is consumed below as that value.
        if (!optionsEnded && (word == "--help" || word == "-h")) {
            arguments.help = true;
            continue;
        }
        if (optionsEnded || !word.starts_with("--")) {
            arguments.positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits: "--name=a=b" gives "--name" and "a=b". Without one, find()
        // returns npos and substr() takes the whole word.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const OptionSpec& o) { return o.name == name; });
        if (option == options.end()) {
            return Error{"unknown option " + name};
        }
        if (!option->repeatable && arguments.has(name)) {
            return Error{name + " is given twice"};
        }
        std::string value;
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                return Error{name + " takes no value"};
            }
        } else if (equals != std::string::npos) {
            // "--name=" is accepted and gives an empty value.
            value = word.substr(equals + 1);
        } else if (at + 1 < words.size()) {
            // The next word is taken whatever it looks like, even if it begins with "--", and the
            // loop then skips it.
            value = words[++at];
        } else {
            return Error{name + " needs a value"};
        }
        arguments.options.emplace(name, std::move(value));
    }
    return arguments;
}

std::variant<Arguments, int> parseCommand(const std::vector<std::string>& words,
                                          const CommandSyntax& syntax, std::ostream& out,
                                          std::ostream& err) {
    const auto usage = [&](std::string_view message) {
        return reportUsage(err, message, syntax.usage, syntax.helpCommand);
    };
    Result<Arguments> arguments = parseArguments(words, syntax.options);
    if (!arguments) {
        return usage(arguments.message());
    }
    // Help comes before the count of positionals, so it works without the required arguments. A
    // parse error still wins over it.
    if (arguments->help) {
        out << syntax.help;
        return kExitSuccess;
    }
    const std::vector<std::string>& positionals = arguments->positionals;
    if (positionals.size() < syntax.minPositionals) {
        return usage("missing arguments");
    }
    if (positionals.size() > syntax.maxPositionals) {
        // This names the first word too many: with a maximum of 1 and the words a, b, c it is
        // positionals[1], "b".
        return usage("unexpected argument \"" + positionals[syntax.maxPositionals] + "\"");
    }
    return std::move(*arguments);
}

int CommandRun::usage(std::string_view message) const {
    return reportUsage(err, message, syntax.usage, syntax.helpCommand);
}

int CommandRun::failure(std::string_view message) const {
    return reportFailure(err, message);
}

int runCommand(const std::vector<std::string>& words, const CommandSyntax& syntax,
               std::ostream& out, std::ostream& err,
               const std::function<int(const CommandRun&)>& body) {
    const auto parsed = parseCommand(words, syntax, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    // CommandRun holds references, so the parsed arguments must outlive the body; they do, as a
    // local of this function. A body must not keep the run after it returns.
    return body({std::get<Arguments>(parsed), syntax, out, err});
}

int reportFailure(std::ostream& err, std::string_view message) {
    err << "ravelin2-cli: " << message << '\n';
    return kExitFailure;
}

int reportUsage(std::ostream& err, std::string_view message, std::string_view usage,
                std::string_view helpCommand) {
    err << "ravelin2-cli: " << message << '\n'
        << "usage: " << usage << '\n'
        << "Try \"" << helpCommand << "\" for more.\n";
    return kExitUsage;
}

std::optional<std::string> rawJsonProblem(const Arguments& arguments) {
    // Either flag alone passes. The text is only returned, and reporting it is left to the caller.
    if (arguments.has("--raw") && arguments.has("--json")) {
        return "--raw and --json do not go together: JSON text is UTF-8";
    }
    return std::nullopt;
}

}  // namespace rv2::cli
