/*
 * Checks how command line words become options and positionals, and how a command turns a wrong
 * call into a status and a message. The first two tests run parseArguments on one option table,
 * for accepted and refused words; the last runs parseCommand, which adds the limits on
 * positionals, the help text and the output streams. Each test walks a table of cases, so a new
 * rule usually needs just a new row.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rv2::cli {
namespace {

// The first flag says that the option takes a value, the second that it may be repeated. So --json
// stands alone, --map needs one value and --set may come several times.
constexpr OptionSpec kOptions[] = {{"--json"}, {"--map", true}, {"--set", true, true}};

TEST(ParseArguments, SplitsOptionsAndPositionals) {
    struct Case {
        const char* label;
        std::vector<std::string> words;
        std::vector<std::string> positionals;
        std::multimap<std::string, std::string, std::less<>> options;
        bool help;
    };
    // A flag is stored with an empty text. An attached value starts after the first "=", so
    // "--map=x=y" gives "x=y"; a separate value is taken as it stands, even when it is "--json" or
    // "-h".
    const Case cases[] = {
        {"positionals only", {"a", "b"}, {"a", "b"}, {}, false},
        {"flag anywhere", {"a", "--json", "b"}, {"a", "b"}, {{"--json", ""}}, false},
        {"value as next word", {"--map", "x.map", "a"}, {"a"}, {{"--map", "x.map"}}, false},
        {"value after =", {"--map=x=y", "a"}, {"a"}, {{"--map", "x=y"}}, false},
        {"empty value", {"--map="}, {}, {{"--map", ""}}, false},
        {"one dash is a positional", {"-1", "-"}, {"-1", "-"}, {}, false},
        {"a value may look like an option", {"--map", "--json"}, {}, {{"--map", "--json"}}, false},
        {"a value may be -h", {"--map", "-h"}, {}, {{"--map", "-h"}}, false},
        {"-- ends the options", {"--", "--json", "-h"}, {"--json", "-h"}, {}, false},
        {"a repeatable option keeps its order",
         {"--set", "b=1", "--set=a=2"},
         {},
         {{"--set", "b=1"}, {"--set", "a=2"}},
         false},
        {"-h", {"a", "-h"}, {"a"}, {}, true},
        {"--help", {"--help"}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Arguments> parsed = parseArguments(c.words, kOptions);
        ASSERT_TRUE(parsed.ok()) << parsed.message();
        EXPECT_EQ(parsed->positionals, c.positionals);
        // Equal keys in a multimap stay in the order of insertion and are compared in that order,
        // so "b=1" must come before "a=2".
        EXPECT_EQ(parsed->options, c.options);
        EXPECT_EQ(parsed->help, c.help);
    }
}

TEST(ParseArguments, RefusesWrongOptions) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"--kind", "ts"}, "unknown option --kind"},
        {{"--json", "--json"}, "--json is given twice"},
        {{"--map"}, "--map needs a value"},
        {{"--json=1"}, "--json takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result<Arguments> parsed = parseArguments(c.words, kOptions);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.message(), c.message);
    }
}

TEST(ParseCommand, ChecksTheNumberOfPositionals) {
    // The last two numbers are the fewest and the most positionals: one or two.
    const CommandSyntax syntax{"tool do A [B]", "the help\n", "tool --help", kOptions, 1, 2};
    struct Case {
        std::vector<std::string> words;
        int status;  // -1: parsed
        std::string out;
        std::string err;
    };
    // Help wins over a wrong count: three words are refused, but the same three with --help print
    // the help to the output stream and succeed.
    const Case cases[] = {
        {{"a"}, -1, "", ""},
        {{"a", "b"}, -1, "", ""},
        {{},
         kExitUsage,
         "",
         "ravelin2-cli: missing arguments\nusage: tool do A [B]\nTry \"tool --help\" for more.\n"},
        {{"a", "b", "c"},
         kExitUsage,
         "",
         "ravelin2-cli: unexpected argument \"c\"\nusage: tool do A [B]\nTry \"tool --help\" for "
         "more.\n"},
        {{"a", "b", "c", "--help"}, kExitSuccess, "the help\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        std::ostringstream out;
        std::ostringstream err;
        const auto parsed = parseCommand(c.words, syntax, out, err);
        if (c.status < 0) {
            EXPECT_TRUE(std::holds_alternative<Arguments>(parsed));
        } else {
            ASSERT_TRUE(std::holds_alternative<int>(parsed));
            EXPECT_EQ(std::get<int>(parsed), c.status);
        }
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

}  // namespace
}  // namespace rv2::cli
