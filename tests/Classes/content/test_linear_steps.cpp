// Mention and numbered image tags: the outputs of tricky bodies (nested tags,
// closing tags before openings, letter case, unclosed tags) stay exactly what
// the step gives, and long names end the mention step.
#include <gtest/gtest.h>

#include "test_content_support.h"

namespace {

// Tables of input bodies run through the shared parser and the whole returned string is compared,
// so a body the step must leave alone stands in both columns. Two tests drive the mention step,
// one for pairing and escaping and one for the length limit on a name. The last does the same for
// numbered image tags.
struct LinearStepCase {
    const char* input;
    const char* expected;
};

TEST(MentionStep, TrickyBodiesKeepTheirTranslation) {
    // In the second row the outer opening takes the first closing, so the name is "a[mention]b",
    // escaped in the address but kept in the text. The inner tag left there then pairs with the
    // next closing and reads "b</a>x" as its name. Plain tags go before numbered ones: the name of
    // [mention=7] already holds the finished link of "g".
    const LinearStepCase cases[] = {
        {"[mention]bob[/mention] and [mention]ann[/mention]", "<a href=\"http://www.zubrik.com/userinfo/bob\">bob</a> and <a href=\"http://www.zubrik.com/userinfo/ann\">ann</a>"},
        {"[mention]a[mention]b[/mention]x[/mention] tail", "<a href=\"http://www.zubrik.com/userinfo/a%5Bmention%5Db\">a<a href=\"http://www.zubrik.com/userinfo/b%3C%2Fa%3Ex\">b</a>x</a> tail"},
        {"[mention=12]carl[/mention] [mention]dee[/mention] [MENTION=3]eve[/MENTION]", "[mention=12]carl[/mention] [mention]dee[/mention] [MENTION=3]eve[/MENTION]"},
        {"[mention=5]x[/mention][mention=6]y[/mention] [/mention] [mention]z", "[mention=5]x[/mention][mention=6]y[/mention] [/mention] [mention]z"},
        {"[/mention][mention]early close[/mention]", "[/mention][mention]early close[/mention]"},
        {"[mention]a&amp;b c/d[/mention] [mention=7]f[mention]g[/mention]h[/mention]", "<a href=\"http://www.zubrik.com/userinfo/a%26b%20c%2Fd\">a&amp;b c/d</a> <a href=\"http://www.zubrik.com/userinfo/f%3Ca%20href=%22http:%2F%2Fwww.zubrik.com%2Fuserinfo%2Fg%22%3Eg%3C%2Fa%3Eh\">f<a href=\"http://www.zubrik.com/userinfo/g\">g</a>h</a>"},
        {"[mention=1][mention=2]n[/mention]m[/mention]", "<a href=\"http://www.zubrik.com/userinfo/%5Bmention=2%5Dn\"><a href=\"http://www.zubrik.com/userinfo/n%3C%2Fa%3Em\">n</a>m</a>"},
        {"[Mention]Üñî[/mention][mention]x[/mention", "<a href=\"http://www.zubrik.com/userinfo/%C3%9C%C3%B1%C3%AE\">Üñî</a>[mention]x[/mention"},
    };
    for (const LinearStepCase& c : cases) EXPECT_EQ(contenttest::parserFor().translateMentionBBCode(c.input), c.expected) << c.input;
}

TEST(MentionStep, NamesOverTheLimitEndTheStep) {
    auto& parser = contenttest::parserFor();
    // 255 bytes is the longest name still linked.
    const std::string longest(255, 'x');
    EXPECT_EQ(parser.translateMentionBBCode("[mention]" + longest + "[/mention]"),
              "<a href=\"http://www.zubrik.com/userinfo/" + longest + "\">" + longest + "</a>");
    // One byte more ends the whole step: the short mention after it would be linked by itself, yet
    // the body comes back unchanged.
    const std::string over = "[mention]" + std::string(256, 'x') + "[/mention] [mention]b[/mention]";
    EXPECT_EQ(parser.translateMentionBBCode(over), over);
    // A name is read as it stands after the earlier replacements: three
    // linked mentions inside make a name of 147 bytes, forty one far over the
    // limit (the outer tags then stay as they are).
    for (int inner : {3, 40}) {
        std::string body = "[mention=1]";
        for (int k = 0; k < inner; ++k) body += "[mention]n[/mention]";
        body += "[/mention]";
        const std::string out = parser.translateMentionBBCode(body);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // check. With forty, the inner mentions are linked although the outer tag stays.
        EXPECT_EQ(out.rfind(inner == 3 ? "<a href=\"http://www.zubrik.com/userinfo/%3Ca%20href" : "[mention=1]<a href", 0),
                  0u)
            << out;
    }
}

TEST(NumberedImageStep, TrickyBodiesKeepTheirTranslation) {
    // Digits are compared as text, so [IMG01] is not closed by [/IMG1]. An opening without its
    // closing ends the step, which leaves the complete IMG2 pair of the second row numbered.
    const LinearStepCase cases[] = {
        {"[IMG12]x[/IMG12]", "[IMG]x[/IMG]"},
        {"[IMG1]a [IMG2]b[/IMG2]", "[IMG1]a [IMG2]b[/IMG2]"},
        {"[IMG2x [IMG1[/IMG2] [/IMG1]", "[IMGx [IMG[/IMG] [/IMG]"},
        {"[IMG1]a[/img1][img1]b[/IMG1][IMG1]c", "[IMG]a[/IMG][IMG]b[/IMG][IMG1]c"},
        {"[IMG01]a[/IMG1][/IMG01]", "[IMG]a[/IMG1][/IMG]"},
        {"[IMG3é]x[/IMG3] [IMG4]y[/IMG4]", "[IMGé]x[/IMG] [IMG]y[/IMG]"},
        {"[IMG1[/IMG1]][/IMG1]", "[IMG[/IMG1]][/IMG]"},
        {"[IMG9]a[IMG9]b[/IMG9]c[/IMG9]", "[IMG]a[IMG]b[/IMG]c[/IMG]"},
    };
    for (const LinearStepCase& c : cases) EXPECT_EQ(contenttest::parserFor().TranslateSpecialImageCode(c.input), c.expected) << c.input;
}

}  // namespace
