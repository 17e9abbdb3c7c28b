// Post bodies for the translator benchmark, generated in the program
// (deterministic): typical forum posts and hostile ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace postcorpus {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint32_t state_;
};

inline std::string words(Lcg& r, int count) {
    static const char* const kWords[] = {"the", "firmware", "update", "works", "fine", "here", "but", "my",
                                         "battery", "drains", "faster", "than", "before", "anyone", "else", "seen",
                                         "this", "issue", "with", "version", "2.3", "after", "reset", "it's", "ok"};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += kWords[r.below(sizeof kWords / sizeof *kWords)];
    }
    return out;
}

// A typical post of 500 to 3000 characters: text, a quote, images, links,
// smilies, sometimes a spoiler or a video.
inline std::string typicalPost(uint32_t seed) {
    Lcg r(seed);
    const size_t target = 500 + r.below(2500);
    std::string post;
    if (r.below(2) == 0) post += "[QUOTE]" + words(r, 20 + static_cast<int>(r.below(40))) + " :)[/QUOTE]\n";
    static const char* const kSmilies[] = {":)", ";)", ":D", ":(", ":p", ":confused:", ":rolleyes:", ":thumbup:"};
    while (post.size() < target) {
        switch (r.below(9)) {
            case 0: post += "[IMG]http://i.example.com/photos/" + std::to_string(r.next()) + ".jpg[/IMG]\n"; break;
            case 1: post += "[URL=http://www.example.com/thread/" + std::to_string(r.below(99999)) + "]" + words(r, 3) + "[/URL] "; break;
            case 2: post += "[URL]http://example.org/docs?page=" + std::to_string(r.below(100)) + "&amp;x=1[/URL] "; break;
            case 3: post += std::string(kSmilies[r.below(8)]) + " "; break;
            case 4:
                if (r.below(4) == 0) post += "[SPOILER]" + words(r, 12) + "[/SPOILER]\n";
                else post += "[URL]http://www.youtube.com/watch?v=dQw4w9WgXcQ[/URL]\n";
                break;
            default: post += words(r, 15 + static_cast<int>(r.below(30))) + ". "; break;
        }
    }
    return post;
}

inline std::vector<std::string> typicalPosts(size_t count) {
    std::vector<std::string> posts;
    for (size_t i = 0; i < count; ++i) posts.push_back(typicalPost(static_cast<uint32_t>(i * 7919 + 1)));
    return posts;
}

// Hostile bodies of about `size` characters.
inline std::string unclosedTags(size_t size) {
    static const char* const kTags[] = {"[QUOTE]", "[SPOILER]", "[URL=x", "[IMG]", "[HIDE]", "[URL]", "[EMAIL=", "[IMG7]"};
    std::string out;
    for (size_t i = 0; out.size() < size; ++i) out += kTags[i % 8];
    return out;
}
inline std::string smileyCodes(size_t size) {
    static const char* const kCodes[] = {":)", ";)", ":D", ":p"};
    std::string out;
    for (size_t i = 0; out.size() < size; ++i) out += kCodes[i % 4];
    return out;
}
inline std::string links(size_t size) {
    std::string out;
    for (size_t i = 0; out.size() < size; ++i) out += (i % 2) ? "[URL]u[/URL]" : "[URL=u]t[/URL]";
    return out;
}
// The three mixed: 5 000 unclosed opening tags, 10 000 smiley codes and
// 10 000 links, shuffled in runs (about 200 000 characters).
inline std::string mixedHostile() {
    std::string out;
    Lcg r(42);
    int tags = 5000, codes = 10000, linkCount = 10000;
    static const char* const kTags[] = {"[QUOTE]", "[SPOILER]", "[URL=x", "[IMG]", "[HIDE]"};
    while (tags + codes + linkCount > 0) {
        const uint32_t k = r.below(3);
        if (k == 0 && tags > 0) { out += kTags[tags % 5]; --tags; }
        else if (k == 1 && codes > 0) { out += ":)"; --codes; }
        else if (linkCount > 0) { out += "[URL]u[/URL]"; --linkCount; }
    }
    return out;
}

// The hostile post of 60 000 characters: 5 000 unclosed opening tags (nested,
// as nothing closes them), 10 000 smiley codes and a link every seventh tag
// (the three cannot all reach 10 000 in 60 000 characters; links() and
// mixedHostile() have 10 000 links).
inline std::string hostile60000() {
    static const char* const kTags[] = {"[QUOTE]", "[SPOILER]", "[URL=x", "[IMG]", "[HIDE]", "[URL]", "[EMAIL="};
    std::string out;
    for (int i = 0; i < 5000; ++i) {
        out += kTags[i % 7];
        out += (i % 2) ? ":):D" : ";):p";
        if (i % 7 == 3) out += "[URL]u[/URL]";
    }
    return out;
}

}  // namespace postcorpus
