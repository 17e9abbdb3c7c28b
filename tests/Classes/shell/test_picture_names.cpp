// Every picture the program asks for by name is in the picture table and is
// drawn: the names in the sources' picture calls, the tab pictures, and every
// smiley of every forum system's table. A missing line is a failure here, not
// a blank on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "content/ZBSmileyTables.h"
#include "graphics/Pictures.h"
#include "graphics/Resources.h"
#include "shell/Screens.h"
#include "support/TestSupport.h"

namespace {

// A name and where it was found.
using PictureUses = std::map<std::string, std::string>;

// The forms in which the sources name a picture (the first group is the name).
const std::vector<std::regex>& pictureCallForms() {
    static const std::vector<std::regex> forms = {
        // Calls that take a picture name.
        std::regex(R"re((?:Image::named|getImageWithFileNameAndExtention|ZBLoaderPictures::placeholder|)re"
                   R"re(zbdrawer::resourceImage|Pictures::image|Pictures::entry|Pictures::inlineText)\(\s*"([^"]+)")re"),
        // Pictures of the resource folder by address.
        std::regex(R"re("bundle://([^"]+)")re"),
        // The topic rows' pictures, and the sub-forum icons chosen by state.
        std::regex(R"re(PictureView>\(ui::Rect\([^)]*\),\s*"([^"]+)")re"),
        std::regex(R"re("((?:new)?[Ss]ubForumIcon\w*)")re"),
    };
    return forms;
}

PictureUses picturesNamedInSources() {
    PictureUses uses;
    const std::string root = testsupport::sourceDir() + "/Classes";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = testsupport::readFile(entry.path().string());
        size_t lineStart = 0;
        int lineNumber = 0;
        while (lineStart < text.size()) {
            size_t end = text.find('\n', lineStart);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(lineStart, end - lineStart);
            lineStart = end + 1;
            ++lineNumber;
            const size_t code = line.find_first_not_of(" \t");
            if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;  // comments name no picture
            if (line.find('"') == std::string::npos) continue;                          // nor lines without a string
            for (const std::regex& form : pictureCallForms()) {
                for (std::sregex_iterator m(line.begin(), line.end(), form), none; m != none; ++m)
                    uses.emplace((*m)[1].str(), entry.path().lexically_relative(root).string() + ":" +
                                                    std::to_string(lineNumber));
            }
        }
    }
    return uses;
}

class PictureNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldRoot_ = gfx::Resources::root();
        gfx::Resources::setRoot(testsupport::sourceDir() + "/resources");
    }
    void TearDown() override { gfx::Resources::setRoot(oldRoot_); }

    // Listed and drawn, or a failure naming where the name is used.
    static void expectDrawn(const std::string& name, const std::string& where) {
        auto picture = gfx::Pictures::image(name, gfx::PictureRequest{gfx::Size(), 1, std::nullopt});
        EXPECT_TRUE(picture.ok()) << "\"" << name << "\" (" << where << "): " << picture.error().describe();
    }

    std::string oldRoot_;
};

}  // namespace

TEST_F(PictureNamesTest, EveryPictureNamedInTheSourcesIsInTheTable) {
    const PictureUses uses = picturesNamedInSources();
    // The scan sees the program's picture calls (a change of their form must
    // change the scan too).
    for (const char* known : {"avatar50x50", "brokenImage79x79", "defaultImage", "frame79x79", "PlayVideo",
                              "subForumIcon", "newSubForumIcon", "blueArrow.png", "forumLogo", "imgback75x75.png",
                              "KXKit.bundle/images/photoDefault.png", "lock", "sticky", "cell99"})
        EXPECT_TRUE(uses.count(known)) << known;
    for (const auto& [name, where] : uses) expectDrawn(name, where);
}

TEST_F(PictureNamesTest, EveryTabHasAPicture) {
    // The screens the shell places in tab bars, by the class names its
    // placeholder list knows.
    const std::string screens = testsupport::readFile(testsupport::sourceDir() + "/Classes/shell/Screens.cpp");
    const std::regex classForm(R"re(\{"(ZB\w+Controller)",)re");
    std::set<std::string> pictures;
    for (std::sregex_iterator m(screens.begin(), screens.end(), classForm), none; m != none; ++m) {
        const std::string picture = shell::tabPictureName((*m)[1].str());
        if (picture.empty()) continue;
        pictures.insert(picture);
        expectDrawn(picture, "tab of " + (*m)[1].str());
    }
    for (const char* tab : {"networkTab", "searchTab", "accountTab", "settingsTab", "dashTab", "latestTopics",
                            "categories", "inbox", "convosTab", "subscribed", "moderateTab", "online", "info"})
        EXPECT_TRUE(pictures.count(tab)) << tab;
    EXPECT_EQ(shell::tabPictureName("ZBTopicsController"), "");
}

TEST_F(PictureNamesTest, EverySmileyIsAnEmoji) {
    std::set<std::string> files;
    for (ZBForumSystem system : {ZBForumSystem::VBulletin, ZBForumSystem::IPBoard, ZBForumSystem::PhpBB,
                                 ZBForumSystem::OldSMF, ZBForumSystem::SMF, ZBForumSystem::XenForo, ZBForumSystem::MyBB}) {
        for (const ZBSmileyRow& row : ZBSmileyTables::tableForSystem(system)) {
            // <img src="bundle://FILE"/>
            const size_t start = row.img.find("bundle://"), end = row.img.rfind('"');
            ASSERT_NE(start, std::string::npos) << row.img;
            files.insert(row.img.substr(start + 9, end - start - 9));
        }
    }
    EXPECT_GE(files.size(), 210u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto entry = gfx::Pictures::entry(file);
        ASSERT_TRUE(entry.ok()) << entry.error().describe();
        EXPECT_EQ(entry->kind, gfx::PictureKind::Emoji);
        EXPECT_TRUE(gfx::Pictures::inlineText(file).has_value());
    }
}
