// Real-shaped posts of each forum system, translated whole and compared with
// their expected parts (tests/Classes/content/fixtures/expected/).
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "test_content_support.h"

namespace {

struct FixtureCase {
    const char* file;
    ZBForumSystem system;
    bool html;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FixtureCase; a failing case then shows its file name instead of raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class ForumFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ForumFixtureTest, MatchesExpectedParts) {
    const auto& c = GetParam();
    const std::string dir = "tests/Classes/content/fixtures/";
    const std::string body = testsupport::readFile(testsupport::sourceDir() + "/" + dir + c.file);
    // An empty body ends the case here, before an empty translation can be compared with the
    // expected file.
    ASSERT_FALSE(body.empty()) << c.file;
    const auto parts = contenttest::parserFor(c.system).parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        body, c.html, true, !c.html, false);
    std::string written;
    // describe takes a list, so each top-level part is wrapped in a list of one to get its own
    // line. Nested parts stay on their parent's line: a quote holding the text a gives
    // "quote[str(a)]".
    for (const auto& p : parts.items()) written += contenttest::describe(core::Value(std::vector<core::Value>{p})) + "\n";
    EXPECT_TRUE(testsupport::matchesExpectedFile(written, dir + "expected/" + c.file));
}

// With no name generator given, GoogleTest numbers the cases from 0 in this order, so a row added
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Posts, ForumFixtureTest,
                         ::testing::Values(FixtureCase{"vbulletin.txt", ZBForumSystem::VBulletin, false},
                                           FixtureCase{"vbulletin-html.txt", ZBForumSystem::VBulletin, true},
                                           FixtureCase{"phpbb.txt", ZBForumSystem::PhpBB, false},
                                           FixtureCase{"mybb.txt", ZBForumSystem::MyBB, false},
                                           FixtureCase{"smf.txt", ZBForumSystem::SMF, false},
                                           FixtureCase{"xenforo.txt", ZBForumSystem::XenForo, false},
                                           FixtureCase{"ipboard.txt", ZBForumSystem::IPBoard, false}));

TEST(PostTool, TranslatesPrintsPartsAndRefusesBadInput) {
    const std::string tool = testsupport::buildDir() + "/tools/post/zubrik-post";
    auto run = testsupport::runProgram(tool, {"translate", "--system", "phpbb"}, "a :D\x1b[2J [QUOTE]q[/QUOTE]");
    EXPECT_EQ(run.status, 0) << run.err;
    // The raw escape byte must come out as the four printable characters \x1b, while the smiley
    // becomes an image tag and the quote tags turn lower case.
    EXPECT_EQ(run.out, "a <img src=\"bundle://PB_icon_e_biggrin.gif\"/>\\x1b[2J [quote]q[/quote]\n");
    run = testsupport::runProgram(tool, {"parts"}, "[IMG]x\x07[/IMG]");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"img\": \"x\\u0007\""), std::string::npos) << run.out;
    run = testsupport::runProgram(tool, {"translate", "--html"}, "<font color=\"red\">x</font>");
    EXPECT_EQ(run.out, "<span class=\"red\">x</span>\n");
    run = testsupport::runProgram(tool, {"translate", "--system", "nosuch\x1b"}, "x");
    EXPECT_EQ(run.status, 2);
    // The rejected name is echoed with its control byte written out as text.
    EXPECT_NE(run.err.find("unknown forum system \"nosuch\\x1b\""), std::string::npos) << run.err;
    run = testsupport::runProgram(tool, {"frobnicate"}, "x");
    EXPECT_EQ(run.status, 2);
    // The width alone is not enough: without --out the command exits with 2 and its error names
    // that option.
    run = testsupport::runProgram(tool, {"render", "--width", "320"}, "x");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--out"), std::string::npos);
}

}  // namespace
