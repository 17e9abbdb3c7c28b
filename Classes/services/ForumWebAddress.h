// Web addresses of a forum's own pages (a sub-forum, a topic, a post) on its
// site, by forum system: what "Open in Browser", copying a link, sharing and
// reports hand out, and the grammar the link router reads back.
//
// Every address starts with the web base: the forum's address with a trailing
// "plugins/kurmatsel/" cut off. Titles and names are made one path piece:
// blanks become '-', then every byte that is not an unreserved character
// (letters, digits, '-', '.', '_', '~') is percent-encoded, so a title holding
// '&', '#', '/' or '?' cannot change what the address means. Ids are encoded
// the same way (a forum's ids are digits; anything else cannot escape its
// place either).
//
// Pure functions of their arguments, except forumSystemFlags (the cache store).
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZBCacheManager;

namespace forumweb {

// The forum systems, in the order in which their configuration flags are
// tested: the first flag set decides.
enum class ForumSystem {
    None,
    VBulletin,  // plugin_isVBForum (plugin_isVBForum3: version 3)
    IPBoard,    // plugin_isIPForum
    PhpBB,      // plugin_isPBForum
    OldSMF,     // plugin_isOldSMFForum
    SMF,        // plugin_isSMFForum
    XenForo,    // plugin_isXenForoForum
    MyBB,       // plugin_forumIsMBForum
    BBPress,    // plugin_forumIsBBPressForum
    Kunena,     // plugin_forumIsKunenaForum
    Yuku,       // Plugin_isYukuForum
    ProBoards,  // Plugin_isProboardsForum
};

// A short lower-case name ("vbulletin", "ipboard", ...; "none").
const char* systemName(ForumSystem system);

struct ForumSystemFlags {
    bool vb = false, vb3 = false, ip = false, pb = false, oldSmf = false, smf = false, xenForo = false, mb = false;
    bool bbPress = false, kunena = false, yuku = false, proBoards = false;

    // The first flag set, in the order of ForumSystem (vb3 only refines vb).
    ForumSystem system() const;
    // The flags of one system (vb3 for vBulletin 3).
    static ForumSystemFlags of(ForumSystem system, bool vb3 = false);
};

// The flags of the forum's stored configuration (under its full address, where
// the forum entry writes them), in the program's cache store or the one given.
ForumSystemFlags forumSystemFlags(const std::string& forumURL);
ForumSystemFlags forumSystemFlags(ZBCacheManager& cache, const std::string& forumURL);

// The forum's address without a trailing "plugins/kurmatsel/".
std::string webBase(std::string_view forumURL);

// A title or name as one piece of an address: blanks become '-', then
// percent-encoding (dashes kept).
std::string addressPiece(std::string_view text);

// What a topic address is built from.
struct TopicRef {
    std::string topicID;
    std::string title;
    std::string forumID;  // the sub-forum (ProBoards boards, Kunena categories)
};

// The topic's address. A system with no topic grammar (bbPress, none) gives
// the web base alone.
std::string topicWebAddress(std::string_view forumURL, const TopicRef& topic, const ForumSystemFlags& flags);
// The address of post `postID` in the topic; the web base alone as above.
std::string postWebAddress(std::string_view forumURL, const TopicRef& topic, int64_t postID,
                           const ForumSystemFlags& flags);
// The sub-forum's address (vBulletin 3 and 4, IP.Board, phpBB, SMF, XenForo,
// MyBB), or nothing when the system has no rule. Its name is lower-cased first.
std::optional<std::string> subforumWebAddress(std::string_view forumURL, const std::string& forumID,
                                              const std::string& forumName, const ForumSystemFlags& flags);

}  // namespace forumweb
