#include "cli/json.h"

#include <gtest/gtest.h>

namespace rv2::cli {
namespace {

TEST(JsonString, EscapesAndKeepsValidUtf8) {
    struct Case {
        const char* label;
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "GDI1", "\"GDI1\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "say \"hi\" C:\\maps", R"("say \"hi\" C:\\maps")"},
        {"line breaks and tab", "a\r\nb\tc", R"("a\r\nb\tc")"},
        {"other controls", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"DEL and slash stay", "\x7f/", "\"\x7f/\""},
        {"UTF-8 stays", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"C1 control as UTF-8 stays", "\xC2\x81", "\"\xC2\x81\""},
        {"lone byte", "Caf\xE9", "\"Caf\xEF\xBF\xBD\""},
        {"stray continuation", "\x80x", "\"\xEF\xBF\xBDx\""},
        {"cut sequence at the end", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

}  // namespace
}  // namespace rv2::cli
