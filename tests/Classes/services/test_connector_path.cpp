// The one rule for the connector folder and extension that a forum's
// directory record supplies: one plain path segment, else the default.
#include <gtest/gtest.h>

#include <string>

#include "services/ConnectorPath.h"

namespace {

// Exercises the segment check alone, since the folder and script names below fall back to their
// defaults on what it refuses.
TEST(ConnectorPath, OnePlainSegmentOrNothing) {
    struct Case {
        // Not a `const char*`, because one row holds a NUL byte that would otherwise end the
        // string early and leave a plain "a".
        std::string segment;
        bool safe;
    };
    // Only "." and ".." are refused as dot names, so "..." passes; "%2e%2e" fails as written, with
    // no need to decode it.
    const Case cases[] = {
        {"plexo", true},       {"mobiquo_2-0.v1", true}, {"PHP5", true},       {"...", true},
        {"a.b", true},         {"", false},              {".", false},         {"..", false},
        {"a/b", false},        {"/plexo", false},        {"plexo/", false},    {"a\\b", false},
        {"x?y", false},        {"x#y", false},           {"%2e%2e", false},    {"a b", false},
        {"a\tb", false},       {"a\nb", false},          {std::string("a\0b", 3), false},
        {"m\xc3\xb6", false},  {"a:b", false},           {"a@b", false},       {"~a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnectorPath::isSafeSegment(c.segment), c.safe) << c.segment;
}

TEST(ConnectorPath, FolderAndScriptNames) {
    struct Case {
        const char* folder;
        const char* ext;
        const char* folderGot;
        const char* plexo;
    };
    // An extension containing "none" in either case, even inside "xnonex", gives a bare script
    // name, while an empty or refused one falls back to "php". Folder and extension fall back
    // separately.
    const Case cases[] = {
        {"", "", "plexo", "plexo.php"},
        {"mobi", "php5", "mobi", "plexo.php5"},
        {"mobi", "None", "mobi", "plexo"},
        {"mobi", "xnonex", "mobi", "plexo"},
        {"../x", "php/..", "plexo", "plexo.php"},
        {"x y", ".", "plexo", "plexo.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.ext);
        EXPECT_EQ(ConnectorPath::folder(c.folder), c.folderGot);
        EXPECT_EQ(ConnectorPath::scriptName("plexo", c.ext), c.plexo);
        EXPECT_EQ(ConnectorPath::scriptURL("http://f.example/", c.folder, c.ext, "plexo"),
                  std::string("http://f.example/") + c.folderGot + "/" + c.plexo);
    }
    // Without a forum address there is no URL, even though folder and extension are both
    // acceptable.
    EXPECT_FALSE(ConnectorPath::scriptURL("", "mobi", "php", "plexo"));
}

TEST(ConnectorPath, ARefusedValueIsReportedOncePrintably) {
    testing::internal::CaptureStderr();
    // Each call must return the default, but the repeats must add nothing to the log.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ConnectorPath::folder("../adm\nin"), "plexo");
    EXPECT_EQ(ConnectorPath::scriptName("upload", "php?q=\"1\""), "upload.php");
    EXPECT_EQ(ConnectorPath::folder("fine"), "fine");
    // An empty folder takes the default silently, as the exact log comparison below proves.
    EXPECT_EQ(ConnectorPath::folder(""), "plexo");
    const std::string log = testing::internal::GetCapturedStderr();
    // Line feeds and quotes appear as hex escapes, keeping each report on one line; in `\x221\x22`
    // the middle 1 is the value's own digit.
    EXPECT_EQ(log,
              "zubrik: ignoring the connector folder \"../adm\\x0ain\" (not one plain path segment); using \"plexo\"\n"
              "zubrik: ignoring the connector extension \"php?q=\\x221\\x22\" (not one plain path segment); using "
              "\"php\"\n");
}

}  // namespace
