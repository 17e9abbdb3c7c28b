// ZBContentParser: the post-markup translator.
//
// Turns the body of a post or message, as a forum's connector sends it (BBCode,
// or the forum's HTML rendering), into the styled-text markup that the post
// drawer lays out, cut into content parts (ZBContentPart: a dictionary whose
// key names its kind: "str", "quote", "spoil", "img" (+ "embed_url"), "url",
// "advancedUrl", "youtube").
//
// The pipeline: rich-body translation or plain-body escaping, links, e-mail
// tags, numbered image tags, blanks between entities and ")", smilies, and
// the cutting into parts. Every body is hostile input: every loop advances,
// regular expressions run under the regex engine's limits, work grows with
// the length of the body, and quotes and spoilers nest at most
// kMaxNesting deep (deeper tags are cut as text).
//
// What the translator writes into attributes is escaped, so a '"', '<', '>'
// or '&' of a post can never change the structure of the markup. Links whose
// address names a scheme other than http, https and mailto stay plain text,
// and no address taken from the post may use the application's own schemes
// ("bundle://", "documents://"): only the translator's smilies and
// placeholders do.
//
// One instance for the process (sharedInstance); after creation it is
// read-only, so calls may run on several threads at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "content/ZBSmileyTables.h"
#include "core/Value.h"

// What the translator reads of the current forum.
struct ZBContentForum {
    std::string url;                                  // the connector base address ("" outside a forum)
    ZBForumSystem system = ZBForumSystem::VBulletin;  // chooses the smiley table
};

// Hosts of the video service and of the maker's site (settings with these values
// by default).
struct ZBContentHosts {
    std::string videoDomain = "youtube.com";        // main domain
    std::string videoMobileHost = "m.youtube.com";  // the main domain with "m." in front
    std::string videoShortDomain = "youtu.be";      // short links
    std::string videoThumbnailHost = "img.youtube.com";
    std::string videoWatchHost = "www.youtube.com";
    std::string makerWebHost = "www.zubrik.com";    // mention links: http://<host>/userinfo/<name>
};

class ZBContentParser {
public:
    static constexpr int kMaxNesting = 40;
    // The placeholder image of a linked image without its closing image tag.
    static constexpr const char* kPlaceholderImage = "bundle://imgback75x75.png";

    static ZBContentParser& sharedInstance();
    ZBContentParser(const ZBContentParser&) = delete;  // "Attempted to copy the singleton."
    ZBContentParser& operator=(const ZBContentParser&) = delete;

    // ---- settings (process-wide; any thread) ----
    // The forum a text is translated for: the caller names it by its address
    // (the screen's or the load's own forum, never whatever is current when
    // the text is read); its system is the first forum-system flag set in its
    // stored configuration. A test or a tool sets a provider of its own, which
    // then answers for every address.
    static void setForumProvider(std::function<ZBContentForum()> provider);
    static ZBContentForum forumAt(std::string_view url);
    static void setHosts(ZBContentHosts hosts);
    static ZBContentHosts hosts();

    // ---- entry points ----
    // The full pipeline.
    core::Value parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(std::string_view body, bool allowBBcode,
                                                                              bool allowSmilies,
                                                                              bool forumDisableBBCode,
                                                                              bool isDeleted,
                                                                              std::string_view forumURL = {}) const;
    // The body cut into parts, with no rewrite before.
    core::Value parseContent(std::string_view body, std::string_view forumURL = {}) const;
    // Dashboard texts with [USERNAME], [POST] and [TOPIC] references.
    core::Value parseDashboardContentTopicIDPostID(std::string_view text, std::string_view topicID,
                                                   std::string_view postID, std::string_view forumURL = {}) const;
    // Marks a search term in the text parts (not inside quotes or spoilers).
    void highlightStringInCellPatterns(std::string_view term, core::Value& parts) const;

    // ---- steps of the pipeline ----
    std::string TranslateBBCode(std::string_view body) const;
    std::string translateMentionBBCode(std::string_view body) const;
    std::string TranslateHTMLCode(std::string_view body) const;
    std::string TranslateURLCodeIsDeleted(std::string_view text, bool isDeleted) const;
    std::string TranslateEmailCodeIsDeleted(std::string_view text, bool isDeleted) const;
    std::string TranslateSpecialImageCode(std::string_view text) const;
    std::string TranslateImageCode(std::string_view text, std::string_view forumURL = {}) const;
    core::Value parsePatterns(std::string_view text, std::string_view forumURL = {}) const;

    // ---- helpers (also used by the tool and the tests) ----
    // The highlighted form of one text.
    std::string highlightText(std::string_view text, std::string_view term) const;
    // The smiley substitution with a given table.
    std::string TranslateImageCodeWithSystem(std::string_view text, ZBForumSystem system) const;
    // Whether an address is a video address (VW, VM or VE; with VD for titled links).
    bool isVideoAddress(std::string_view address, bool anyServiceAddress) const;
    // The video id of an address ("" when none).
    std::string videoID(std::string_view address) const;
    std::string thumbnailAddress(std::string_view id) const;
    std::string watchAddress(std::string_view id) const;

    // The names of the tag table, in order.
    static const char* const MatchPatterns[8];
    static const char* const MatchEndPatterns[8];
    static const char* const MatchPatternKeys[8];

private:
    ZBContentParser();
    ~ZBContentParser();
};
