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
    }
}

TEST(Encoding, EveryWindows1252ByteRoundTrips) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = toUtf8(all, TextEncoding::Windows1252);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(fromUtf8(utf8, TextEncoding::Windows1252), all);
    EXPECT_EQ(toUtf8("\x80\x9F\xE9", TextEncoding::Windows1252), "\xE2\x82\xAC\xC5\xB8\xC3\xA9");
}

TEST(Encoding, ValidUtf8ReplacesEachInvalidByte) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(validUtf8("\xD0\xA2 ok"), "\xD0\xA2 ok");
    EXPECT_EQ(validUtf8("a\xFF"
                        "b\xD0"),
              "a" + fffd + "b" + fffd);
    EXPECT_EQ(validUtf8("\xC0\xAF"), fffd + fffd);  // overlong
}

TEST(Encoding, RefusesWhatTheEncodingCannotHold) {
    EXPECT_EQ(fromUtf8("\xD0\xA2", TextEncoding::Windows1252), std::nullopt);  // Cyrillic
    EXPECT_EQ(fromUtf8("\xF0\x9F\x99\x82", TextEncoding::Windows1252), std::nullopt);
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

}  // namespace
}  // namespace rv2
