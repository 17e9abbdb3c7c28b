/*
 * Turns a sub-forum's id and name into its page address on the forum's own site. forumSystemFlags
 * reads which system the stored configuration names, and subforumWebAddress picks the address form
 * from those flags.
 */
#include "forums/TopicWebAddress.h"

#include "core/Text.h"
#include "services/ZBCacheManager.h"

namespace forums {

ForumSystemFlags forumSystemFlags(const std::string& forumURL) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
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
    return f;
}

// The plugin's folder is cut from the end of the address first, since the pages lie above it. A
// name such as "General Talk" becomes "general-talk" before encoding.
std::optional<std::string> subforumWebAddress(const std::string& forumURL, const std::string& forumID,
                                              const std::string& forumName, const ForumSystemFlags& f) {
    static const std::string kPluginTail = "plugins/kurmatsel/";
    std::string base = forumURL;
    if (base.size() >= kPluginTail.size() && base.compare(base.size() - kPluginTail.size(), kPluginTail.size(), kPluginTail) == 0)
        base.resize(base.size() - kPluginTail.size());
    std::string name = core::text::lowercase(forumName);
    for (char& c : name)
        if (c == ' ') c = '-';
    const std::string n = core::text::percentEncode(name);
    const std::string id = core::text::percentEncode(forumID);
    // The first matching rule wins, so the narrower pair of flags must be tested before vb alone.
    // For id 12 this gives "forumdisplay.php?f=12", the next rule
    // "forumdisplay.php?12-general-talk".
    if (f.vb && f.vb3) return base + "forumdisplay.php?f=" + id;
    if (f.vb) return base + "forumdisplay.php?" + id + "-" + n;
    if (f.ip) return base + "index.php?/forum/" + id + "-" + n;
    if (f.pb) return base + "viewforum.php?f=" + id;
    if (f.oldSmf || f.smf) return base + "index.php?board=" + id + ".0";
    if (f.xenForo) return base + "index.php?forums/" + n + "." + id + "/";
    if (f.mb) return base + "forumdisplay.php?fid=" + id;
    return std::nullopt;
}

}  // namespace forums
