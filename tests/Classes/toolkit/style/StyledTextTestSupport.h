// Helpers of the styled-text tests: a node tree as text, a navigator delegate
// that records what the nodes hand it, and the fixed test font and sheet.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StyleTestSupport.h"
#include "core/Settings.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextParser.h"

namespace styledtest {

// One line per node, children indented by two spaces.
inline void dumpNodes(const KXStyledNode* n, int depth, std::string& out) { out += KXStyledNodeDump(n, depth); }

inline std::string parse(std::string_view markup, bool lineBreaks = false, bool urls = false) {
    KXStyledTextParser p;
    p.setParseLineBreaks(lineBreaks);
    p.setParseURLs(urls);
    p.parseXHTML(markup);
    std::string out;
    dumpNodes(p.rootNode().get(), 0, out);
    return out;
}

// Records what the navigator's hooks receive; opens no screen.
class Recorder : public KXNavigatorDelegate {
public:
    std::vector<std::string> calls;
    bool navigatorShouldOpenURL(KXNavigator&, const std::string& url) override {
        calls.push_back("open " + url);
        return false;
    }
    void navigatorWillOpenUserInfo(KXNavigator&, const std::string& v) override { calls.push_back("user " + v); }
    void navigatorWillOpenPost(KXNavigator&, const std::string& v) override { calls.push_back("post " + v); }
    void navigatorWillOpenTopic(KXNavigator&, const std::string& v) override { calls.push_back("topic " + v); }
    void navigatorWillOpenEmail(KXNavigator&, const std::string& v) override { calls.push_back("email " + v); }
    void navigatorWillOpenLongPress(KXNavigator&, const std::string& v) override { calls.push_back("long " + v); }
};

// The fixed test font, a fresh default sheet, left-to-right layout.
class StyledTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        styletest::useTestFont();
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXDefaultStyleSheet>());
        core::Settings::shared().remove(KXStyledText::kRightToLeftKey);
        recorder = std::make_shared<Recorder>();
        KXNavigator::navigator().setDelegate(recorder);
    }
    void TearDown() override {
        KXNavigator::navigator().setDelegate({});
        core::Settings::shared().remove(KXStyledText::kRightToLeftKey);
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
    std::shared_ptr<Recorder> recorder;
};

}  // namespace styledtest
