/*
 * Pins how file text becomes a quoted JSON string, both for a string in memory and for text
 * streamed through a codec. A table fixes the exact output of the first; the second is compared
 * with itself at several piece sizes, then held to one literal result.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rv2::cli {
namespace {

TEST(JsonString, EscapesAndKeepsValidUtf8) {
    struct Case {
        const char* label;
        std::string text;
        std::string json;
    };
    // An invalid byte gives its own U+FFFD (EF BF BD): the cut sequence E2 82 yields two, not one.
    // The controls row passes its length, 3, because a plain literal would end at the NUL.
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

// A file's text as JSON, converted in pieces at once: the same as in one,
// whatever the piece size.
TEST(WriteJsonText, ConvertsInPiecesAsWhole) {
    using namespace std::string_literals;
    struct Case {
        const char* label;
        std::string text;
        TextEncoding encoding;
    };
    // Comes to 51,780 bytes, so even the largest piece size below cuts the list many times, at
    // shifting places in its lines.
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        list += std::to_string(i) + "=Caf\xE9 \"" + std::to_string(i) + "\"\r\n";
    }
    const Case cases[] = {
        {"empty", "", TextEncoding::Windows1252},
        {"Windows-1252, CR LF", list, TextEncoding::Windows1252},
        {"CR only, no final line end", "a\rb\\\r\tc\rd", TextEncoding::Windows1252},
        {"UTF-8, a byte-order mark, invalid bytes, NUL",
         "\xEF\xBB\xBFk=\xC3\xA9\n\xFF\n\0\n\xE2\x82\n\xE2\x82\xAC\n"s, TextEncoding::Utf8},
        {"a huge line", "x\n" + std::string(200000, 'y') + "\xE9\n", TextEncoding::Windows1252},
    };
    for (const Case& c : cases) {
        for (const bool raw : {false, true}) {
            const TextCodec codec(c.encoding, raw);
            std::ostringstream whole;
            writeJsonText(whole, c.text, codec);
            // Sizes 1 to 3 split a CR from its LF and a UTF-8 character between its bytes.
            for (const std::size_t pieceSize : {1, 2, 3, 16, 1000}) {
                SCOPED_TRACE(std::string(c.label) + (raw ? ", raw, " : ", ") +
                             std::to_string(pieceSize));
                std::ostringstream out;
                writeJsonText(out, c.text, codec, pieceSize);
                EXPECT_EQ(out.str(), whole.str());
            }
        }
    }
    // The loop compares the function with itself, so a mistake made at all sizes would pass there;
    // this literal catches it.
    std::ostringstream plain;
    writeJsonText(plain, "a\r\n\xE9", TextCodec(TextEncoding::Windows1252));
    EXPECT_EQ(plain.str(), "\"a\\r\\n\xC3\xA9\"");
}

}  // namespace
}  // namespace rv2::cli
