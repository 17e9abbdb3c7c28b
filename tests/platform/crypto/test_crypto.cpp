/*
 * Checks the crypto helpers against published vectors, against zlib as an independent reader and
 * writer, and against their own inverses. The pattern is to encode, check the size or bytes,
 * decode and compare with the input; damaged input must then fail with the expected error code.
 * Results carry either a value or an error, so tests check ok() before reading one where a failure
 * is plausible. The helpers at the top turn bytes into hex and back and make repeatable
 * pseudo-random input, which keeps failures reproducible.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "crypto/Crypto.h"

using namespace std::string_literals;

namespace {

// Reads two digits at a time, so "85e8" becomes the bytes 0x85 and 0xe8. An odd last digit is
// dropped, and std::stoi throws on a pair that doesn't start with a number, so pass only
// well-formed hex.
std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: with a signed char, 0xe8 would be negative and c >> 4
    // would index before the table. As it is, 0xe8 gives entries 14 and 8, "e8".
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

// Bytes that compress poorly, so sizes in the tests mean something.
std::string noise(size_t n) {
    std::string s(n, '\0');
    // A fixed seed gives the same bytes on each run, and a shorter result is a prefix of a longer
    // one. It must not be zero, since the xorshift steps below would then yield zeros forever.
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

}  // namespace

// ---- MD5 --------------------------------------------------

TEST(Md5, KnownVectors) {
    // The input is a std::string so that the last case can carry a zero byte. The 80-digit case is
    // longer than MD5's 64-byte block, so it also covers carrying state from one block to the
    // next.
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"\0\xff"s, "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& c : cases) EXPECT_EQ(crypto::md5Hex(c.input), c.digest) << hex(c.input);
    // md5 returns the 16 raw bytes, md5Hex their 32 lowercase digits.
    EXPECT_EQ(hex(crypto::md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(crypto::md5("abc").size(), 16u);
}

// ---- DES-ECB / PKCS#7 -----------------------------------------------------------

TEST(Des, KnownVectorsWithPadding) {
    // Reference output of an independent implementation (openssl enc -des-ecb).
    struct Case {
        const char* keyHex;
        std::string plain;
        const char* cipherHex;
    } cases[] = {
        {"133457799bbcdff1", unhex("0123456789abcdef"), "85e813540f0ab405fdf2e174492922f8"},
        {"3132333435363738", "Hello, forum!", "2573d8d9e2001ed540cf53410d853a89"},
        {"3132333435363738", "", "feb959b7d4642fcb"},
    };
    // PKCS#7 pads even when the text already fills its blocks: the 8-byte plain text gives 16
    // bytes of cipher text, the 13-byte one also 16, and the empty one 8.
    for (const auto& c : cases) {
        auto enc = crypto::desEcbEncrypt(c.plain, unhex(c.keyHex));
        ASSERT_TRUE(enc.ok()) << enc.error().describe();
        EXPECT_EQ(hex(*enc), c.cipherHex);
        auto dec = crypto::desEcbDecrypt(*enc, unhex(c.keyHex));
        ASSERT_TRUE(dec.ok()) << dec.error().describe();
        EXPECT_EQ(*dec, c.plain);
    }
}

TEST(Des, RoundTripEveryPadLength) {
    const std::string key = "k3y!\x01\x02\x03\x04"s;
    for (size_t n = 0; n <= 17; ++n) {
        const std::string plain = noise(n);
        auto enc = crypto::desEcbEncrypt(plain, key);
        ASSERT_TRUE(enc.ok());
        // Padding adds 1 to 8 bytes, so the size is the next multiple of 8 above n: 7 gives 8, 8
        // gives 16 and 17 gives 24.
        EXPECT_EQ(enc->size(), (n / 8 + 1) * 8) << n;
        auto dec = crypto::desEcbDecrypt(*enc, key);
        ASSERT_TRUE(dec.ok()) << n;
        EXPECT_EQ(*dec, plain);
    }
}

TEST(Des, Errors) {
    // A DES key is exactly 8 bytes; lengths 0, 5 and 9 are refused rather than padded or cut. The
    // cipher text passed to the decrypt call has a valid length, so only the key can be the cause.
    for (std::string bad : {""s, "short"s, "123456789"s}) {
        auto r = crypto::desEcbEncrypt("x", bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().domain, crypto::kErrorDomain);
        EXPECT_EQ(r.error().code, crypto::kBadKey);
        EXPECT_EQ(crypto::desEcbDecrypt("12345678", bad).error().code, crypto::kBadKey);
    }
    const std::string key = "12345678";
    // Even an empty text encrypts to one block, so empty cipher text can't be genuine, and 7 bytes
    // are not a whole block.
    EXPECT_EQ(crypto::desEcbDecrypt("", key).error().code, crypto::kBadCipherText);
    EXPECT_EQ(crypto::desEcbDecrypt("1234567", key).error().code, crypto::kBadCipherText);
    // A wrong key makes padding garbage: refused, not returned as text.
    auto enc = crypto::desEcbEncrypt("secret text", key);
    ASSERT_TRUE(enc.ok());
    int refused = 0;
    // DES ignores the lowest bit of each key byte, so neighbours such as 'b' and 'c' act as the
    // same key and the 20 tries use 11 distinct ones. An accidental acceptance may therefore count
    // twice, which the limit of 15 leaves room for.
    for (char k = 'a'; k < 'a' + 20; ++k) {
        auto dec = crypto::desEcbDecrypt(*enc, std::string(8, k));
        if (!dec.ok()) {
            EXPECT_EQ(dec.error().code, crypto::kBadPadding);
            ++refused;
        } else {
            EXPECT_NE(*dec, "secret text");
        }
    }
    EXPECT_GE(refused, 15);  // valid-looking padding by chance is rare
    // Decrypting to a pad byte of 0 or > 8 is refused.
    auto zeroPad = crypto::desEcbEncrypt("1234567\0"s, key);  // 8 bytes -> 16 with a full pad block
    ASSERT_TRUE(zeroPad.ok());
    // ECB blocks decrypt independently, so the first block alone yields "1234567" and a zero byte,
    // and that zero is then read as the pad length.
    EXPECT_EQ(crypto::desEcbDecrypt(zeroPad->substr(0, 8), key).error().code, crypto::kBadPadding);
}

// ---- base64 ---------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Encode(c.plain), c.encoded);
        auto d = crypto::base64Decode(c.encoded);
        ASSERT_TRUE(d.ok()) << c.encoded;
        EXPECT_EQ(*d, c.plain);
        EXPECT_EQ(crypto::base64DecodeLenient(c.encoded), c.plain);
    }
    // These bytes split into the 6-bit values 62, 63, 62, 63, the two alphabet entries that differ
    // in the URL-safe variant.
    EXPECT_EQ(crypto::base64Encode("\xfb\xff\xbf"s), "+/+/");
}

TEST(Base64, RoundTripAllLengthsAndBytes) {
    // Running through consecutive lengths covers all three remainders modulo 3, hence zero, one
    // and two padding characters.
    for (size_t n = 0; n < 70; ++n) {
        const std::string bytes = noise(n);
        const std::string text = crypto::base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        auto d = crypto::base64Decode(text);
        ASSERT_TRUE(d.ok()) << n;
        EXPECT_EQ(*d, bytes);
        EXPECT_EQ(crypto::base64DecodeLenient(text), bytes);
    }
}

TEST(Base64, LineBreaks) {
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 is 136.
    const std::string bytes = noise(100);  // 136 characters of base64
    const std::string flat = crypto::base64Encode(bytes);
    ASSERT_EQ(flat.size(), 136u);

    const std::string lf = crypto::base64Encode(bytes, 64);
    // Breaks go between lines and not after the last: 136 characters at width 64 give lines of 64,
    // 64 and 8.
    EXPECT_EQ(lf, flat.substr(0, 64) + "\n" + flat.substr(64, 64) + "\n" + flat.substr(128));
    const std::string crlf = crypto::base64Encode(bytes, 76, crypto::LineEnding::CRLF);
    EXPECT_EQ(crlf, flat.substr(0, 76) + "\r\n" + flat.substr(76));
    // Exactly one line: no line ending at all.
    EXPECT_EQ(crypto::base64Encode(bytes, 136), flat);
    // 136 is exactly twice 68, so a single break is expected; a second one would be a trailing
    // line ending.
    EXPECT_EQ(crypto::base64Encode(bytes, 68), flat.substr(0, 68) + "\n" + flat.substr(68));

    // Both decoders must skip spaces, tabs, LF and CRLF wherever they fall, even inside a group of
    // four, as after the tenth character here.
    for (const std::string& text : {lf, crlf, " " + flat.substr(0, 10) + "\t\n" + flat.substr(10) + "\n"}) {
        auto d = crypto::base64Decode(text);
        ASSERT_TRUE(d.ok()) << text;
        EXPECT_EQ(*d, bytes);
        EXPECT_EQ(crypto::base64DecodeLenient(text), bytes);
    }
}

TEST(Base64, StrictRefusesWhatLenientSkips) {
    // The lenient decoder skips characters outside the alphabet, stops at the first '=' and drops
    // leftover bits that don't fill a byte. In "<html>" the brackets are skipped and h, t, m, l
    // (33, 45, 38, 37) pack into 86 d9 a5. In "Zh==" the h leaves a nonzero bit behind, which
    // strict decoding refuses.
    struct Case {
        const char* text;
        const char* lenient;  // what the lenient decoder makes of it
    } cases[] = {
        {"Zm9v!YmFy", "foobar"},   // character outside the alphabet
        {"Zm9v-_", "foo"},        // URL-safe alphabet is not ours
        {"Zg", "f"},               // missing padding
        {"Zg=", "f"},              // half padding
        {"Zm9=v", "fo"},           // data after padding
        {"Zg===", "f"},            // too much padding
        {"Zh==", "f"},             // stray bits in the last character
        {"Z", ""},                 // lone character
        {"Zm9v=Zm9v", "foo"},      // '=' ends the data for the lenient decoder
        {"<html>", "\x86\xd9\xa5"},
    };
    for (const auto& c : cases) {
        auto strict = crypto::base64Decode(c.text);
        EXPECT_FALSE(strict.ok()) << c.text;
        // EXPECT_FALSE doesn't end the test, so error() is read only when there is one.
        if (!strict.ok()) {
            EXPECT_EQ(strict.error().domain, crypto::kErrorDomain);
            EXPECT_EQ(strict.error().code, crypto::kBadBase64);
        }
        EXPECT_EQ(crypto::base64DecodeLenient(c.text), std::string(c.lenient)) << c.text;
    }
}

// ---- gzip -----------------------------------------------------------------------

TEST(Gzip, RoundTripIsGzipFormat) {
    for (const std::string& plain : {std::string(), "hello"s, std::string(200000, 'a'), noise(300000)}) {
        auto z = crypto::gzipCompress(plain);
        ASSERT_TRUE(z.ok());
        // A gzip member has at least a 10-byte header and an 8-byte trailer, even around empty
        // text.
        ASSERT_GE(z->size(), 18u);
        EXPECT_TRUE(crypto::isGzip(*z));
        EXPECT_EQ(static_cast<unsigned char>((*z)[2]), 8);  // deflate
        auto back = crypto::gzipDecompress(*z);
        ASSERT_TRUE(back.ok()) << back.error().describe();
        EXPECT_EQ(*back, plain);
    }
    // Repetitive text really is compressed; the level is honoured.
    EXPECT_LT(crypto::gzipCompress(std::string(200000, 'a'))->size(), 1000u);
    // Level 0 stores the bytes uncompressed, so the framing makes the result larger than its
    // input.
    EXPECT_GT(crypto::gzipCompress(std::string(20000, 'a'), 0)->size(), 20000u);
}

TEST(Gzip, ReadableByZlib) {
    // An independent reader (zlib's gzip-aware inflate) gets the same bytes back.
    const std::string plain = noise(5000) + std::string(5000, 'x');
    auto z = crypto::gzipCompress(plain);
    ASSERT_TRUE(z.ok());
    // The spare bytes leave room for inflate to reach the end of the stream in a single Z_FINISH
    // call.
    std::string out(plain.size() + 10, '\0');
    z_stream zs{};
    // 15 is the largest window, and adding 16 makes zlib accept gzip framing only, so a bare zlib
    // stream would fail here.
    ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(z->data());
    zs.avail_in = static_cast<uInt>(z->size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(out, plain);
}

TEST(Gzip, AcceptsZlibRawDeflateAndConcatenatedMembers) {
    const std::string plain = "zlib and deflate streams " + std::string(1000, 'z');
    // Compresses plain with zlib itself, in the framing chosen by windowBits: 15 writes a zlib
    // header, -15 raw deflate with none. The checks inside are EXPECT because a fatal ASSERT needs
    // a function returning void, and this one returns the bytes.
    auto make = [&](int windowBits) {
        std::string out(compressBound(static_cast<uLong>(plain.size())) + 64, '\0');
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        zs.avail_in = static_cast<uInt>(plain.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    };
    // gzipDecompress isn't told the format, so it has to work it out from the bytes; raw deflate
    // has no header to recognise.
    for (int bits : {15, -15}) {
        auto r = crypto::gzipDecompress(make(bits));
        ASSERT_TRUE(r.ok()) << bits << " " << r.error().describe();
        EXPECT_EQ(*r, plain);
    }
    // The gzip format allows members back to back, and their contents are joined; reading only the
    // first would give "first,".
    const std::string two = *crypto::gzipCompress("first,") + *crypto::gzipCompress("second");
    auto r = crypto::gzipDecompress(two);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(*r, "first,second");
}

TEST(Gzip, CorruptInputIsAnError) {
    const std::string good = *crypto::gzipCompress(noise(4000));
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    std::string badCrc = good;
    // The trailer is four CRC bytes followed by four length bytes, so size - 6 falls on the third
    // CRC byte. The compressed data stays intact, and only the checksum comparison can notice the
    // change.
    badCrc[good.size() - 6] ^= 1;  // CRC-32 in the trailer
    // Every kind of damage shares one error code, including a complete stream whose trailer is cut
    // off. Bytes after a valid member are accepted only if they form another member, hence the
    // "junk" case.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"plain text", "this is not compressed at all"},
        {"html page", "<html><body>502 Bad Gateway</body></html>"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no trailer", good.substr(0, good.size() - 8)},
        {"flipped byte", flipped},
        {"bad crc", badCrc},
        {"trailing junk", good + "junk"},
        {"magic only", "\x1f\x8b"},
    };
    for (const auto& c : cases) {
        auto r = crypto::gzipDecompress(c.bytes);
        EXPECT_FALSE(r.ok()) << c.what;
        if (!r.ok()) {
            EXPECT_EQ(r.error().domain, crypto::kErrorDomain) << c.what;
            EXPECT_EQ(r.error().code, crypto::kCorruptCompressed) << c.what << ": " << r.error().message;
        }
    }
}

TEST(Gzip, CapOnDecompressedSize) {
    const std::string plain(10000, 'q');
    const std::string z = *crypto::gzipCompress(plain);
    // The cap is inclusive: 10000 bytes pass a cap of 10000 and fail one of 9999. A cap of 0 means
    // no output at all rather than no limit, so only the empty text passes it.
    EXPECT_TRUE(crypto::gzipDecompress(z, 10000).ok());
    auto over = crypto::gzipDecompress(z, 9999);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().code, crypto::kTooLarge);
    EXPECT_EQ(crypto::gzipDecompress(z, 0).error().code, crypto::kTooLarge);
    EXPECT_TRUE(crypto::gzipDecompress(*crypto::gzipCompress(""), 0).ok());
}

TEST(Gzip, BombStopsAtTheCap) {
    // 100 MB of zeros, compressed a megabyte at a time (the bomb itself is ~100 KB,
    // deflate's best ratio being about 1000:1).
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string bomb;
    std::string buf(1 << 16, '\0');
    // Feeds the same megabyte 100 times and ends the stream on the last round, so the full plain
    // text is never held in memory.
    for (int i = 0; i < 100; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(zeros.size());
        // A full output buffer means deflate may have more to hand over, so it is called again
        // until some space stays unused; stopping earlier would lose bytes from the stream.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf.data());
            zs.avail_out = static_cast<uInt>(buf.size());
            deflate(&zs, i == 99 ? Z_FINISH : Z_NO_FLUSH);
            bomb.append(buf.data(), buf.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    // Confirms that the input really is tiny beside its 100 MiB of content; otherwise the cap
    // checks below would prove little.
    ASSERT_LT(bomb.size(), 200u * 1024);

    auto r = crypto::gzipDecompress(bomb, 1 << 20);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, crypto::kTooLarge);
    // The default cap (64 MiB) stops it too.
    EXPECT_EQ(crypto::gzipDecompress(bomb).error().code, crypto::kTooLarge);
}

// ---- sealed boxes -----------------------------------------------------------------

TEST(Box, RoundTripHidesThePlainTextAndNeverRepeats) {
    const std::string key(crypto::kBoxKeySize, 'k');
    for (const std::string& plain : {""s, "x"s, "sid=a1b2c3d4e5; lang=en"s, std::string(100000, '\0') + "tail"}) {
        SCOPED_TRACE(plain.size());
        auto a = crypto::sealBox(plain, key);
        auto b = crypto::sealBox(plain, key);
        ASSERT_TRUE(a.ok() && b.ok());
        // A box is longer than its text by a fixed 28 bytes, which hold the nonce and the tag;
        // OpensOnlyUnchangedWithItsKey relies on the same number.
        EXPECT_EQ(a->size(), plain.size() + 28);
        // A fresh nonce each time: the same text never gives the same box.
        EXPECT_NE(*a, *b);
        // Short texts are left out because a single "x" may turn up in the box by chance, and
        // searching for an empty string succeeds at position 0.
        if (plain.size() > 4) {
            EXPECT_EQ(a->find(plain), std::string::npos);
        }
        EXPECT_EQ(crypto::openBox(*a, key).value(), plain);
        EXPECT_EQ(crypto::openBox(*b, key).value(), plain);
    }
}

TEST(Box, OpensOnlyUnchangedWithItsKey) {
    const std::string key(crypto::kBoxKeySize, 'k');
    const std::string box = crypto::sealBox("session secret", key).value();
    std::string otherKey = key;
    // Changes one bit of the key; the index requires kBoxKeySize to be at least 32.
    otherKey[31] ^= 1;
    EXPECT_EQ(crypto::openBox(box, otherKey).error().code, crypto::kNotAuthentic);
    // Every byte counts: nonce, cipher text and tag.
    for (size_t i = 0; i < box.size(); ++i) {
        // Each round starts again from the intact box, so exactly one bit differs: 14 bytes of
        // text plus 28 make 42 rounds.
        std::string changed = box;
        changed[i] ^= 0x40;
        EXPECT_EQ(crypto::openBox(changed, key).error().code, crypto::kNotAuthentic) << i;
    }
    EXPECT_EQ(crypto::openBox(box.substr(0, box.size() - 1), key).error().code, crypto::kNotAuthentic);
    // 27 bytes are one too few for nonce and tag, so there is nothing to verify; this and the
    // empty box report kNotAuthentic, like altered content.
    EXPECT_EQ(crypto::openBox(box.substr(0, 27), key).error().code, crypto::kNotAuthentic);
    EXPECT_EQ(crypto::openBox("", key).error().code, crypto::kNotAuthentic);
    // A key of the wrong length is kBadKey, whereas a key of the right length with wrong content
    // is kNotAuthentic, so callers can tell the two apart.
    EXPECT_EQ(crypto::sealBox("x", "short").error().code, crypto::kBadKey);
    EXPECT_EQ(crypto::openBox(box, key + "!").error().code, crypto::kBadKey);
}

// ---- random -----------------------------------------------------------------------

TEST(Random, UuidFormatVersionAndVariant) {
    // The fixed 4 is the version of a random UUID, and 8, 9, A or B are the hex digits whose top
    // two bits are 10, the standard variant. Digits must be upper case.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = crypto::randomUUID();
        EXPECT_TRUE(std::regex_match(u, form)) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Random, Bytes) {
    // Asking for zero bytes succeeds with an empty string and is not an error.
    EXPECT_EQ(crypto::randomBytes(0)->size(), 0u);
    // 1000 uniform draws from 256 values leave about 251 distinct ones on average, so the bound of
    // 100 below won't fail by bad luck, yet it catches output that is constant or nearly so.
    auto a = crypto::randomBytes(1000);
    auto b = crypto::randomBytes(1000);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->size(), 1000u);
    EXPECT_NE(*a, *b);
    // Every byte value is possible: 1000 bytes are not all one value.
    EXPECT_GT(std::set<char>(a->begin(), a->end()).size(), 100u);
}
