#include "core/Encoding.h"

#include <gtest/gtest.h>

#include <random>

#include "core/Text.h"

using namespace core::encoding;

namespace {

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // 日本語 abc テスト
const std::string kJapaneseIso2022 =
    "\x1B$BF|K\\8l\x1B(B abc \x1B$B%F%9%H\x1B(B";
const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

TEST(Encoding, Windows1252) {
    EXPECT_EQ(fromWindows1252("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(fromWindows1252("\x80 \x93x\x94"), "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");  // € “x”
    EXPECT_EQ(fromWindows1252("\x81\x8D"), "\xC2\x81\xC2\x8D");  // unassigned bytes keep their value
    EXPECT_EQ(fromWindows1252("\xFF"), "\xC3\xBF");
    EXPECT_EQ(fromWindows1252("plain"), "plain");
    // Every byte maps to something valid.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string decoded = fromWindows1252(all);
    EXPECT_TRUE(core::text::isValidUtf8(decoded));
    EXPECT_EQ(core::text::length(decoded), 256u);
}

TEST(Encoding, Iso2022Jp) {
    EXPECT_EQ(fromIso2022Jp(kJapaneseIso2022), kJapanese);
    EXPECT_EQ(fromIso2022Jp("plain"), "plain");
    EXPECT_EQ(fromIso2022Jp("caf\xE9"), std::nullopt);        // 8-bit bytes are not ISO-2022-JP
    EXPECT_EQ(fromIso2022Jp("\x1B$B\x29\x21\x1B(B"), std::nullopt);  // an unassigned row
    EXPECT_EQ(fromIso2022Jp("\x1B$B\x46"), std::nullopt);              // half a kanji
}

TEST(Encoding, Utf8OrIso2022Jp) {
    EXPECT_EQ(decodeUtf8OrIso2022Jp(kJapanese), kJapanese);
    EXPECT_EQ(decodeUtf8OrIso2022Jp(kJapaneseIso2022), kJapanese);  // escapes win over "valid UTF-8"
    EXPECT_EQ(decodeUtf8OrIso2022Jp("ascii"), "ascii");
    EXPECT_EQ(decodeUtf8OrIso2022Jp(""), "");
    EXPECT_EQ(decodeUtf8OrIso2022Jp("caf\xE9"), std::nullopt);  // neither
    // An escape that is no valid ISO-2022-JP falls back to reading the bytes as UTF-8.
    EXPECT_EQ(decodeUtf8OrIso2022Jp("a\x1B(Zb"), "a\x1B(Zb");
}

TEST(Encoding, DecodeTextAlwaysGivesUtf8) {
    EXPECT_EQ(decodeText(kJapanese), kJapanese);
    EXPECT_EQ(decodeText(kJapaneseIso2022), kJapanese);
    EXPECT_EQ(decodeText("caf\xE9 \x93ok\x94"), "caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D");
    EXPECT_EQ(decodeText("\xE6\x97"), "\xC3\xA6\xE2\x80\x94");  // truncated UTF-8 read as Windows-1252: "æ—"

    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        if (round % 3 == 0) bytes.insert(0, "\x1B$B");
        EXPECT_TRUE(core::text::isValidUtf8(decodeText(bytes)));
    }
}

TEST(Encoding, ToUtf8ByCharsetName) {
    EXPECT_EQ(toUtf8("\x83\x65\x83\x58\x83\x67", "Shift_JIS").value(), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    EXPECT_EQ(toUtf8(kJapaneseIso2022, "iso-2022-jp").value(), kJapanese);
    EXPECT_EQ(toUtf8("caf\xE9", "ISO-8859-1").value(), "caf\xC3\xA9");
    EXPECT_EQ(toUtf8("\x80", "windows-1252").value(), "\xE2\x82\xAC");
    EXPECT_EQ(toUtf8("\xC0\xE0", " koi8-r ").value(), "\xD1\x8E\xD0\xAE");  // юЮ
    EXPECT_EQ(toUtf8("ok\xFF", "UTF-8").value(), "ok" + kReplacement);

    // Bad sequences become U+FFFD and decoding goes on.
    EXPECT_EQ(toUtf8("a\xFF" "b\x83\x65", "Shift_JIS").value(), "a" + kReplacement + "b\xE3\x83\x86");
    EXPECT_EQ(toUtf8("x\x83", "Shift_JIS").value(), "x" + kReplacement);  // truncated at the end

    auto unknown = toUtf8("x", "no-such-charset");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().domain, kEncodingErrorDomain);
    EXPECT_FALSE(toUtf8("x", "").ok());
}
