// A realistic get_thread answer for the benchmarks, generated (deterministic): a
// struct with the topic's fields and an array of posts, each a struct of about 16
// members with base64 texts (title, author, a 5-9 KB body), a 24-character date,
// booleans, attachments and thanks. 20 posts make 233 KB, 100 posts 1.15 MB, 700
// posts 8 MB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "crypto/Crypto.h"

namespace benchanswer {

// A small deterministic generator (numbers from an LCG).
struct Rng {
    // The whole state of the generator. Every draw advances it, so adding, removing or reordering
    // a draw changes all the values drawn after it.
    uint64_t s;
    uint32_t next() {
        // Unsigned arithmetic wraps modulo 2^64, which serves as the modulus of the generator.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 31 bits, since the low bits of a generator with a power-of-two modulus
        // repeat after short periods. Results stay below 2^31.
        return static_cast<uint32_t>(s >> 33);
    }
    // Gives 0 to n - 1, so n must not be 0.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Mixes ASCII, multi-byte UTF-8, square-bracket tags and a literal entity. The entity and tags
// travel inside base64, so a decoder gets them back unchanged.
inline const char* const kWords[] = {"the",    "forum",  "thread", "reply",   "quote",  "post",    "image",  "link",
                                     "member", "thanks", "update", "version", "driver", "problem", "solved", "works",
                                     "naïve",  "über",   "日本語", "привет",  "[b]",    "[/b]",    "[url]",  "&amp;"};

// Appends whole words until the text has at least `bytes` bytes, so no UTF-8 sequence is cut. The
// longest word has 12 bytes and a separator at most 2, so the result can run up to 13 bytes over.
// With 0 it returns an empty string and draws nothing.
inline std::string sentence(Rng& r, size_t bytes) {
    std::string s;
    while (s.size() < bytes) {
        s += kWords[r.below(sizeof kWords / sizeof *kWords)];
        s += r.below(12) == 0 ? ".\n" : " ";
    }
    return s;
}

// Both `name` and `typed` go in verbatim: `typed` must already be a complete typed element, as the
// helpers below build.
inline void member(std::string& d, const char* name, const std::string& typed) {
    d += "<member><name>";
    d += name;
    d += "</name>\n<value>";
    d += typed;
    d += "</value>\n</member>\n";
}
inline std::string b64(const std::string& text) { return "<base64>" + crypto::base64Encode(text) + "</base64>"; }
// Does no XML escaping, so text that may hold & or < has to go through b64 instead.
inline std::string str(const std::string& text) { return "<string>" + text + "</string>"; }
inline std::string i4(long v) { return "<int>" + std::to_string(v) + "</int>"; }
inline std::string boolean(bool v) { return std::string("<boolean>") + (v ? "1" : "0") + "</boolean>"; }

// A get_thread answer of `posts` posts, about 10 KB each.
inline std::string threadAnswer(int posts) {
    // The seed depends on the post count alone: 20 posts start from 158380. A shorter answer is
    // therefore not a prefix of a longer one.
    Rng r{static_cast<uint64_t>(posts) * 7919u};
    std::string d = "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n<value><struct>\n";
    member(d, "total_post_num", i4(posts * 3));
    member(d, "forum_id", str("42"));
    member(d, "forum_name", b64("Drivers and hardware"));
    member(d, "topic_id", str("1234567"));
    member(d, "topic_title", b64(sentence(r, 60)));
    member(d, "is_subscribed", boolean(false));
    member(d, "can_subscribe", boolean(true));
    member(d, "is_closed", boolean(false));
    member(d, "can_reply", boolean(true));
    member(d, "position", i4(1));
    // Written by hand rather than through member(), so the posts are appended straight to `d`
    // without first collecting the array in a second string.
    d += "<member><name>posts</name>\n<value><array><data>\n";
    for (int i = 0; i < posts; ++i) {
        d += "<value><struct>\n";
        member(d, "post_id", str(std::to_string(9000000 + i)));
        member(d, "post_title", b64("Re: " + sentence(r, 40)));
        // Asks for 5000 to 8999 bytes of text; base64 then makes it about a third larger.
        member(d, "post_content", b64(sentence(r, 5000 + r.below(4000))));
        member(d, "post_author_id", str(std::to_string(1000 + r.below(500))));
        member(d, "post_author_name", b64(sentence(r, 10)));
        member(d, "is_online", boolean(r.below(2)));
        member(d, "can_edit", boolean(false));
        member(d, "icon_url", str("http://forum.example.org/avatars/" + std::to_string(r.below(500)) + ".png"));
        // A 24-character date (fractional seconds): a date for our reader, and a form
        // that libxmlrpc-c accepts (it refuses a zone suffix such as +08:00).
        char when[64];
        // The tags and date take 61 characters plus the terminator, which fits the 64 bytes. Days
        // stop at 28 so that every month is valid.
        std::snprintf(when, sizeof when, "<dateTime.iso8601>2013%02u%02uT%02u:%02u:%02u.000000</dateTime.iso8601>",
                      1 + r.below(12), 1 + r.below(28), r.below(24), r.below(60), r.below(60));
        member(d, "post_time", when);
        member(d, "allow_smilies", boolean(true));
        member(d, "can_thank", boolean(true));
        member(d, "can_like", boolean(true));
        member(d, "is_liked", boolean(false));
        member(d, "like_count", i4(r.below(30)));
        d += "<member><name>attachments</name>\n<value><array><data>\n";
        // The count is drawn once, 0 to 2; 0 leaves an empty array.
        for (uint32_t a = r.below(3); a > 0; --a) {
            std::string att;
            member(att, "content_type", str("image"));
            member(att, "url", str("http://forum.example.org/attachment.php?id=" + std::to_string(r.next())));
            member(att, "thumbnail_url", str("http://forum.example.org/thumb.php?id=" + std::to_string(r.next())));
            member(att, "filename", b64("photo.jpg"));
            member(att, "filesize", i4(r.below(1000000)));
            d += "<value><struct>\n" + att + "</struct></value>\n";
        }
        d += "</data></array></value>\n</member>\n";
        d += "<member><name>thanks_info</name>\n<value><array><data>\n";
        for (uint32_t t = r.below(4); t > 0; --t) {
            std::string th;
            member(th, "userid", str(std::to_string(r.below(5000))));
            member(th, "username", b64(sentence(r, 8)));
            d += "<value><struct>\n" + th + "</struct></value>\n";
        }
        d += "</data></array></value>\n</member>\n";
        d += "</struct></value>\n";
    }
    // Closes the posts array and its member, opened before the loop.
    d += "</data></array></value>\n</member>\n";
    d += "</struct></value>\n</param>\n</params>\n</methodResponse>\n";
    return d;
}

}  // namespace benchanswer
