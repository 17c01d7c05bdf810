/*
 * Checks how text encodings are told apart and converted. Detection has to give one answer whether
 * the bytes come whole to detectEncoding or in pieces to an EncodingDetector, so the detection
 * tables are run both ways. The other tests cover conversion between UTF-8 and Windows-1252 in
 * both directions, the repair of invalid UTF-8, and the search for non-ASCII bytes.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace rv2 {
namespace {

TEST(Encoding, TellsTheFilesEncoding) {
    struct Case {
        std::string bytes;
        TextEncoding expected;
    };
    // Text without a byte above 0x7F counts as Windows-1252, and so does text where one valid
    // UTF-8 sequence stands beside one invalid byte. After a UTF-8 mark even a stray E9 changes
    // nothing. Rows that must keep their NUL bytes pass a length, since a string built from a bare
    // literal ends at the first NUL.
    const Case cases[] = {
        {"", TextEncoding::Windows1252},
        {"[Battles]\r\n1=GDI1\r\n", TextEncoding::Windows1252},
        {"Description=\xD0\xA2\xD0\xBE\xD0\xBA", TextEncoding::Utf8},
        {"\xEF\xBB\xBF[S]", TextEncoding::Utf8},
        {"\xEF\xBB\xBF\xE9", TextEncoding::Utf8},
        {"Description=Caf\xE9", TextEncoding::Windows1252},
        {"\xC3\xA9 and \xE9", TextEncoding::Windows1252},
        {"\xC0\x80", TextEncoding::Windows1252},      // overlong
        {"\xED\xA0\x80", TextEncoding::Windows1252},  // surrogate
        {"\xFF\xFE[\0S\0]\0", TextEncoding::Utf16},
        {"\xFE\xFF\0[", TextEncoding::Utf16},
        // Without a byte-order mark: the NUL bytes of ASCII text in UTF-16.
        {std::string("[\0B\0]\0\r\0\n\0", 10), TextEncoding::Utf16},
        {std::string("\0[\0B\0]\0\n", 8), TextEncoding::Utf16},
        {std::string("[A]\r\nk=v\0w\r\n", 13), TextEncoding::Windows1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(detectEncoding(c.bytes), c.expected);
        EncodingDetector detector;
        for (const std::string_view piece : linePieces(c.bytes)) {
            detector.feed(piece);
        }
        EXPECT_EQ(detector.encoding(), c.expected);
    }
}

TEST(Encoding, TellsTheEncodingFromPieces) {
    // What decides lies in a later piece: text of many lines before UTF-16's
    // window ends, or before the first non-ASCII byte.
    const std::string lines(600, '\n');
    // 100 lines of 8 bytes make 800 bytes without a byte-order mark, so only the places of the NUL
    // bytes can give UTF-16 away, across many pieces.
    std::string utf16;
    for (int line = 0; line < 100; ++line) {
        utf16 += std::string("k\0=\0v\0\n\0", 8);
    }
    // The second and third rows hold the same two kinds of bytes in opposite order: an invalid
    // byte decides for Windows-1252 whether it comes after a valid sequence or before it.
    const std::pair<std::string, TextEncoding> cases[] = {
        {lines + "k=\xC3\xA9\n", TextEncoding::Utf8},
        {lines + "k=\xC3\xA9\nl=\xE9\n", TextEncoding::Windows1252},
        {"k=\xE9\n" + lines + "l=\xC3\xA9\n", TextEncoding::Windows1252},
        {utf16, TextEncoding::Utf16},
    };
    for (const auto& [bytes, expected] : cases) {
        EncodingDetector detector;
        for (const std::string_view piece : linePieces(bytes)) {
            detector.feed(piece);
        }
        EXPECT_EQ(detector.encoding(), expected);
        EXPECT_EQ(detectEncoding(bytes), expected);
    }
}

TEST(Encoding, EveryWindows1252ByteRoundTrips) {
    std::string all;
    // NUL is left out; the other 255 values include those that Windows-1252 leaves unassigned,
    // such as 0x81, which must still come back unchanged.
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = toUtf8(all, TextEncoding::Windows1252);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(fromUtf8(utf8, TextEncoding::Windows1252), all);
    // Bytes 0x80 to 0x9F do not equal their code points: 0x80 is U+20AC, three bytes in UTF-8, and
    // 0x9F is U+0178, two bytes. 0xE9 is simply U+00E9.
    EXPECT_EQ(toUtf8("\x80\x9F\xE9", TextEncoding::Windows1252), "\xE2\x82\xAC\xC5\xB8\xC3\xA9");
}

TEST(Encoding, ValidUtf8ReplacesEachInvalidByte) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(validUtf8("\xD0\xA2 ok"), "\xD0\xA2 ok");
    // The literal is split because a hex escape takes every hex digit after it, so \xFF would
    // swallow the b. The D0 at the end starts a sequence that never finishes and counts as one
    // invalid byte.
    EXPECT_EQ(validUtf8("a\xFF"
                        "b\xD0"),
              "a" + fffd + "b" + fffd);
    EXPECT_EQ(validUtf8("\xC0\xAF"), fffd + fffd);  // overlong
}

TEST(Encoding, RefusesWhatTheEncodingCannotHold) {
    EXPECT_EQ(fromUtf8("\xD0\xA2", TextEncoding::Windows1252), std::nullopt);  // Cyrillic
    EXPECT_EQ(fromUtf8("\xF0\x9F\x99\x82", TextEncoding::Windows1252), std::nullopt);
    // The input is checked even when the target is UTF-8 too, so a stray byte gives nullopt
    // instead of passing through.
    EXPECT_EQ(fromUtf8("\xE9", TextEncoding::Utf8), std::nullopt);  // not UTF-8 input
    EXPECT_EQ(fromUtf8("\xD0\xA2", TextEncoding::Utf8), "\xD0\xA2");
}

TEST(Encoding, RealFilesAreAsciiOrUtf8) {
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const Fixture& fixture : realFixtures()) {
        SCOPED_TRACE(fixture.name);
        const TextEncoding encoding = detectEncoding(fixture.bytes);
        EXPECT_EQ(encoding,
                  isAscii(fixture.bytes) ? TextEncoding::Windows1252 : TextEncoding::Utf8);
    }
}

// ASCII is checked 64 bytes at a time: a byte of 0x80 or more is found at
// every place of texts shorter and longer than a block or several.
TEST(Encoding, FindsTheByteThatIsNotAsciiAtEveryPlace) {
    // 200 is three blocks of 64 and 8 bytes over, so whole blocks and remainders of every size
    // occur.
    for (std::size_t length = 0; length <= 200; ++length) {
        std::string text(length, '\x7F');
        // Every third byte varies over the ASCII range, NUL included, and the others stay at 0x7F,
        // the highest value that must still pass.
        for (std::size_t i = 0; i < length; i += 3) {
            text[i] = static_cast<char>(i % 0x80);
        }
        SCOPED_TRACE(length);
        ASSERT_TRUE(isAscii(text));
        for (std::size_t at = 0; at < length; ++at) {
            // The lowest and the highest byte that are not ASCII. The old byte is put back after
            // each check, so exactly one place is high at a time.
            for (const char high : {'\x80', '\xFF'}) {
                const char kept = text[at];
                text[at] = high;
                ASSERT_FALSE(isAscii(text)) << "at " << at;
                text[at] = kept;
            }
        }
    }
}

}  // namespace
}  // namespace rv2
