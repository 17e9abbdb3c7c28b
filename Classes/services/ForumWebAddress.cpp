/*
 * Builds the browser addresses of a forum's topics, posts and sub-forums from its connector
 * address. A caller first gets a set of flags, read from the cache store or made for a known
 * system, and passes it to one of the address builders. There system() reduces the flags to one
 * forum system, and a switch picks that system's pattern. The builders share webBase for the front
 * of the address and the two piece helpers for escaping, so ids, titles and names go in already
 * encoded.
 */
#include "services/ForumWebAddress.h"

#include "core/Text.h"
#include "services/ZBCacheManager.h"

namespace forumweb {

namespace {

constexpr std::string_view kPluginTail = "plugins/kurmatsel/";

// Blanks are not turned into dashes here as addressPiece does: an id must reach the site unchanged
// once decoded, so "12" stays "12" and a blank becomes "%20".
std::string idPiece(std::string_view id) { return core::text::percentEncode(id); }

// Kunena's topic and post pages: the category is the forum id when it is above
// 0, else 1; `id` the topic's or the post's.
std::string kunenaAddress(const std::string& base, const std::string& forumID, const std::string& id) {
    // Forum id "7" gives "catid=7", while "0" or a negative number gives "catid=1". The id
    // parameter is appended as it is, so callers pass it already encoded or as plain digits.
    const bool category = core::Value(forumID).integerValue() > 0;
    return base + "index.php?option=com_kunena&func=view&catid=" + (category ? idPiece(forumID) : "1") + "&id=" + id;
}

}  // namespace

const char* systemName(ForumSystem system) {
    switch (system) {
        case ForumSystem::VBulletin: return "vbulletin";
        case ForumSystem::IPBoard: return "ipboard";
        case ForumSystem::PhpBB: return "phpbb";
        case ForumSystem::OldSMF: return "oldsmf";
        case ForumSystem::SMF: return "smf";
        case ForumSystem::XenForo: return "xenforo";
        case ForumSystem::MyBB: return "mybb";
        case ForumSystem::BBPress: return "bbpress";
        case ForumSystem::Kunena: return "kunena";
        case ForumSystem::Yuku: return "yuku";
        case ForumSystem::ProBoards: return "proboards";
        case ForumSystem::None: break;
    }
    return "none";
}

ForumSystem ForumSystemFlags::system() const {
    // The array order is the priority: with both oldSmf and smf set, OldSMF wins. The vb3 flag has
    // no row, so vb3 without vb gives None.
    const std::pair<bool, ForumSystem> order[] = {
        {vb, ForumSystem::VBulletin}, {ip, ForumSystem::IPBoard},     {pb, ForumSystem::PhpBB},
        {oldSmf, ForumSystem::OldSMF}, {smf, ForumSystem::SMF},       {xenForo, ForumSystem::XenForo},
        {mb, ForumSystem::MyBB},       {bbPress, ForumSystem::BBPress}, {kunena, ForumSystem::Kunena},
        {yuku, ForumSystem::Yuku},     {proBoards, ForumSystem::ProBoards},
    };
    for (const auto& [set, system] : order)
        if (set) return system;
    return ForumSystem::None;
}

// The inverse of system(): calling system() on the result returns the same value. The vb3 argument
// counts for vBulletin only and is dropped for the other systems.
ForumSystemFlags ForumSystemFlags::of(ForumSystem system, bool vb3) {
    ForumSystemFlags f;
    switch (system) {
        case ForumSystem::VBulletin: f.vb = true; f.vb3 = vb3; break;
        case ForumSystem::IPBoard: f.ip = true; break;
        case ForumSystem::PhpBB: f.pb = true; break;
        case ForumSystem::OldSMF: f.oldSmf = true; break;
        case ForumSystem::SMF: f.smf = true; break;
        case ForumSystem::XenForo: f.xenForo = true; break;
        case ForumSystem::MyBB: f.mb = true; break;
        case ForumSystem::BBPress: f.bbPress = true; break;
        case ForumSystem::Kunena: f.kunena = true; break;
        case ForumSystem::Yuku: f.yuku = true; break;
        case ForumSystem::ProBoards: f.proBoards = true; break;
        case ForumSystem::None: break;
    }
    return f;
}

ForumSystemFlags forumSystemFlags(const std::string& forumURL) {
    return forumSystemFlags(ZBCacheManager::sharedInstance(), forumURL);
}

ForumSystemFlags forumSystemFlags(ZBCacheManager& cache, const std::string& forumURL) {
    auto flag = [&](const char* key) { return cache.LoadForumConfigStringForumURL(key, forumURL).boolValue(); };
    ForumSystemFlags f;
    f.vb = flag("plugin_isVBForum");
    f.vb3 = flag("plugin_isVBForum3");
    f.ip = flag("plugin_isIPForum");
    f.pb = flag("plugin_isPBForum");
    f.oldSmf = flag("plugin_isOldSMFForum");
    f.smf = flag("plugin_isSMFForum");
    f.xenForo = flag("plugin_isXenForoForum");
    f.mb = flag("plugin_forumIsMBForum");
    f.bbPress = flag("plugin_forumIsBBPressForum");
    f.kunena = flag("plugin_forumIsKunenaForum");
    // This key and the next begin with a capital "P", unlike those above. The spelling has to
    // match the stored entry, so evening it out would read a different key.
    f.yuku = flag("Plugin_isYukuForum");
    f.proBoards = flag("Plugin_isProboardsForum");
    return f;
}

std::string webBase(std::string_view forumURL) {
    std::string base(forumURL);
    // The length test comes first because the subtraction is unsigned and would wrap for an
    // address shorter than the tail. The match is exact, letter case and final slash included:
    // "site/forum/plugins/kurmatsel/" becomes "site/forum/", whose slash the builders rely on when
    // they append a page name.
    if (base.size() >= kPluginTail.size() &&
        base.compare(base.size() - kPluginTail.size(), kPluginTail.size(), kPluginTail) == 0)
        base.resize(base.size() - kPluginTail.size());
    return base;
}

std::string addressPiece(std::string_view text) {
    std::string dashed(text);
    // Dashes go in before the encoding, which would otherwise turn each blank into "%20". "Tips &
    // Tricks" becomes "Tips-%26-Tricks".
    for (char& c : dashed)
        if (c == ' ') c = '-';
    return core::text::percentEncode(dashed);
}

std::string topicWebAddress(std::string_view forumURL, const TopicRef& topic, const ForumSystemFlags& flags) {
    const std::string base = webBase(forumURL);
    const std::string id = idPiece(topic.topicID);
    switch (flags.system()) {
        case ForumSystem::VBulletin: return base + "showthread.php?t=" + id;
        case ForumSystem::IPBoard: return base + "index.php?/topic/" + id + "-" + addressPiece(topic.title);
        case ForumSystem::PhpBB: return base + "viewtopic.php?t=" + id;
        case ForumSystem::OldSMF:
        case ForumSystem::SMF: return base + "index.php?topic=" + id;
        // The title stands before the id here, the reverse of IP.Board, with a dot between them:
        // title "Big News" and id 12 give "threads/Big-News.12/". An empty title leaves
        // "threads/.12/".
        case ForumSystem::XenForo: return base + "index.php?threads/" + addressPiece(topic.title) + "." + id + "/";
        case ForumSystem::MyBB: return base + "showthread.php?tid=" + id;
        case ForumSystem::Kunena: return kunenaAddress(base, topic.forumID, id);
        case ForumSystem::Yuku: return base + "topic/" + id + "/";
        case ForumSystem::ProBoards:
            return base + "index.cgi?board=" + idPiece(topic.forumID) + "&action=display&thread=" + id;
        case ForumSystem::BBPress:
        case ForumSystem::None: break;
    }
    return base;
}

std::string postWebAddress(std::string_view forumURL, const TopicRef& topic, int64_t postID,
                           const ForumSystemFlags& flags) {
    const std::string base = webBase(forumURL);
    const std::string id = idPiece(topic.topicID);
    // Decimal digits, with a minus sign at most, need no escaping, so the post number skips
    // idPiece.
    const std::string p = std::to_string(postID);
    switch (flags.system()) {
        case ForumSystem::VBulletin: return base + "showpost.php?p=" + p;
        case ForumSystem::IPBoard:
            return base + "index.php?/topic/" + id + "-" + addressPiece(topic.title) + "/page__view__findpost__p__" + p;
        case ForumSystem::PhpBB: return base + "viewtopic.php?p=" + p + "#p" + p;
        case ForumSystem::OldSMF:
        // Topic 12 and post 345 give "index.php?topic=12.msg345#msg345": the query names the post,
        // and the fragment names it again as the place to jump to on the page.
        case ForumSystem::SMF: return base + "index.php?topic=" + id + ".msg" + p + "#msg" + p;
        case ForumSystem::XenForo:
            return base + "index.php?threads/" + addressPiece(topic.title) + "." + id + "/#post-" + p;
        case ForumSystem::MyBB: return base + "showthread.php?tid=" + id + "&pid=" + p + "#pid" + p;
        // The post number takes the place that the topic id has in topicWebAddress, so the topic's
        // own id does not appear.
        case ForumSystem::Kunena: return kunenaAddress(base, topic.forumID, p);
        case ForumSystem::Yuku: return base + "reply/" + p + "/";
        case ForumSystem::ProBoards:
            return base + "index.cgi?action=gotopost&board=" + idPiece(topic.forumID) + "&thread=" + id + "&post=" + p;
        case ForumSystem::BBPress:
        case ForumSystem::None: break;
    }
    return base;
}

std::optional<std::string> subforumWebAddress(std::string_view forumURL, const std::string& forumID,
                                              const std::string& forumName, const ForumSystemFlags& f) {
    const std::string base = webBase(forumURL);
    // Lower-casing has to precede the encoding, or it would also change the hex letters of the
    // escapes. "Off Topic" becomes "off-topic".
    const std::string n = addressPiece(core::text::lowercase(forumName));
    const std::string id = idPiece(forumID);
    switch (f.system()) {
        case ForumSystem::VBulletin:
            // Only here does vb3 matter: for id 5 and the name "Off Topic", version 3 gets
            // "forumdisplay.php?f=5", otherwise the result is "forumdisplay.php?5-off-topic".
            return f.vb3 ? base + "forumdisplay.php?f=" + id : base + "forumdisplay.php?" + id + "-" + n;
        case ForumSystem::IPBoard: return base + "index.php?/forum/" + id + "-" + n;
        case ForumSystem::PhpBB: return base + "viewforum.php?f=" + id;
        case ForumSystem::OldSMF:
        case ForumSystem::SMF: return base + "index.php?board=" + id + ".0";
        case ForumSystem::XenForo: return base + "index.php?forums/" + n + "." + id + "/";
        case ForumSystem::MyBB: return base + "forumdisplay.php?fid=" + id;
        // Kunena, Yuku, ProBoards, bbPress and None end here. They give nothing instead of the web
        // base, so a caller can tell that there is no sub-forum address.
        default: break;
    }
    return std::nullopt;
}

}  // namespace forumweb
