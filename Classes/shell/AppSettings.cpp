/*
 * Fills the settings store with the shell's defaults and turns what is stored into the values
 * other code reads directly. A DeviceInfo becomes stored facts in writeDeviceFacts, which has to
 * run before the defaults, since some rows and the landscape flag are worked out from those facts.
 * One table of rows serves the first run, later runs and a reset, each row naming the paths that
 * write it. The start and the reset both end in applyStoredSettings, which derives the signature,
 * display flags, theme and user agent from the store. The results land in the single
 * DisplayGlobals object, and some are copied to ShellState, so both have to be kept in step.
 */
#include "shell/AppSettings.h"
#include "shell/ThemeColors.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "core/Format.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"

namespace shell {

namespace settingsdetail {

// Which paths write a row: F first run, M later run when absent, R reset.
enum Path : unsigned { F = 1, M = 2, R = 4 };

// One default: the key, how to compute its value, and on which occasions it is written.
struct Row {
    const char* key;
    // A function rather than a plain value, because some defaults depend on other settings at the
    // moment of writing: newOpenLink is 0 where SupportMultiTask is set and 1 elsewhere.
    std::function<core::Value(const core::Settings&, const DeviceInfo&)> value;
    // A mask of Path bits. F | M | R writes the row on every path; R alone leaves the key absent
    // until a reset, unless other code writes it.
    unsigned paths;
    // A condition on the first-run and later-run paths (reset ignores it).
    std::function<bool(const core::Settings&)> when;
};

// Adding a setting means adding a row here. A row without M is not filled in for existing
// installations when its key is missing.
const std::vector<Row>& defaultsTable() {
    using S = const core::Settings&;
    using D = const DeviceInfo&;
    // Wraps a constant in the function shape a Row needs. The value is captured by copy because
    // the rows are static and outlive this call.
    auto v = [](core::Value value) { return [value](S, D) { return value; }; };
    auto canTwitter = [](S s) { return s.boolForKey("VTRL_canTwitterKey"); };
    static const std::vector<Row> rows = {
        {"newKLengthKey", v(int64_t(20)), F | R, {}},
        {"newEnabledSignature", v(false), F | R, {}},
        {"newEnableShakeToReply", v(false), F | R, {}},
        {"newEnableLandScapeMode", v(true), F | R, {}},
        {"newImageQuality", v(int64_t(1)), F | R, {}},
        {"newOpenLink", [](S s, D) { return core::Value(int64_t(s.boolForKey("SupportMultiTask") ? 0 : 1)); }, F | M | R, {}},
        {"newLandingBehavior", v(int64_t(3)), F | M | R, {}},
        {"VTRL_oneTimeLandingBehavior", v(false), R, {}},
        {"newSHowAvatarKey", v(true), F | M | R, {}},
        {"newThreadLayout", v(int64_t(0)), F | M | R, {}},
        {"newShowQuoteImg", v(true), F | M | R, {}},
        {"newAutoRefreshEnabled", v(true), F | M | R, {}},
        {"DefaultSubscriptionType", v(int64_t(1)), F | M | R, {}},
        {"newAutoRefreshTime", v(int64_t(2)), F | M | R, {}},
        {"FontSize", v(int64_t(1)), F | M | R, {}},
        {"autoRemoveEnabled", v(true), F | M | R, {}},
        {"VTRL_twitterValueKey", v(true), F | M | R, canTwitter},
        {"VTRL_hideTwitterFuctionsKey", v(false), R, {}},
        {"markAsReadHint", v(true), F | M | R, {}},
        {"postCancelConfirm", v(true), F | M | R, {}},
        {"KXMessageCancelConfirm", v(true), F | M | R, {}},
        {"newAdBanner", v(true), F | M | R, {}},
        {"enableBBcode", v(true), F | M | R, {}},
        {"enableSmiles", v(true), F | M | R, {}},
        {"enableGIFAvatarKey", v(false), F | M | R, {}},
        {"enableCloudAccount", v(true), F | M | R, {}},
        {"enablePreviouslyVisited", v(true), F | M | R, {}},
        {"NotificationAllNotificationsKey", v(true), F | M | R, {}},
        {"newPrefixString", v(int64_t(1)), F | M | R, {}},
        {"forumLanguageFilter", v(int64_t(0)), F | M | R, {}},
        {"VTRL_lastAccountSegment", v(int64_t(0)), F | M | R, {}},
        {"userAgentType", [](S s, D) { return core::Value(int64_t(s.boolForKey("userAgent") ? 0 : 1)); }, F | M | R, {}},
        {"autoRefreshForum", v(true), F | M | R, {}},
        {"sortLatest", v(false), F | M | R, {}},
    };
    return rows;
}

// Both keys are written together and only while newSignatureString is absent. The table has no row
// for it, so a reset passes through here without touching the user's text. For a phone the pattern
// is filled with "iPhone" and then "Zubrik"; the order of the arguments has to match the two
// placeholders.
void writeSignatureDefault(core::Settings& settings, const DeviceInfo& device) {
    if (settings.exists("newSignatureString")) return;
    std::string text = core::format(NSStringZubrik::ZBdisplayInEnglish("Sent from my %@ using %@"),
                                    {core::Value(device.model), core::Value(device.displayName)});
    settings.set("newSignatureString", text);
    settings.set("defaultSignatureString", text);
}

// Must run after the table rows are written, since it reads their keys. A reset passes
// withLandscape as false, so the landscape global keeps its value even though the stored setting
// has just been rewritten.
void applyDisplayFlags(const core::Settings& settings, bool withLandscape, const DeviceInfo& device) {
    DisplayGlobals& g = displayGlobals();
    g.threadLayout = threadLayoutFlagFor(settings.integerForKey("newThreadLayout"));
    // The settings say "show" and the globals say "hide", so these two are inverted: a stored true
    // gives a false flag.
    g.hideAvatars = !settings.boolForKey("newSHowAvatarKey");
    g.hideQuoteImages = !settings.boolForKey("newShowQuoteImg");
    applyPostFontSize(settings);
    if (withLandscape) g.landscape = settings.boolForKey("IsOniPad") || settings.boolForKey("newEnableLandScapeMode");
    (void)device;
}

// Reads the store only, so it has to be called again after these keys change. The language flag
// lives in two places, DisplayGlobals and ShellState, and both are set here from the same value.
void applyContentFlags(const core::Settings& settings) {
    DisplayGlobals& g = displayGlobals();
    g.bbcode = settings.boolForKey("enableBBcode");
    g.smilies = settings.boolForKey("enableSmiles");
    g.animatedAvatars = settings.boolForKey("enableGIFAvatarKey");
    g.english = settings.boolForKey("displayInEnglish");
    ShellState::setDisplayInEnglish(g.english);
}

// Each marker key records that its correction was made; its existence counts, not its value. The
// markers are not in the defaults table, so a reset does not bring a correction back. Inside a
// block the new value replaces whatever the user had, which is why it must happen once only.
void oneTimeCorrections(core::Settings& settings, bool firstActivation) {
    if (!settings.exists("VTRL_oneTimeDisableForumCache")) {
        settings.set("VTRL_oneTimeDisableForumCache", true);
        settings.set("autoRefreshForum", true);
    }
    // Tied to the start as well as to its marker: a reset passes false here and leaves both keys
    // alone.
    if (firstActivation && !settings.exists("VTRL_oneTimeLatestSort")) {
        settings.set("VTRL_oneTimeLatestSort", true);
        settings.set("sortLatest", false);
    }
    if (!settings.exists("VTRL_oneTimeResetRateAlertCount")) {
        settings.set("VTRL_oneTimeResetRateAlertCount", true);
        settings.set("EnterAppTimes", int64_t(0));
    }
    // Needs no marker, because the counter's own presence shows that it was set up; an existing
    // count is kept.
    if (firstActivation && !settings.exists("uploadImageTimes")) settings.set("uploadImageTimes", int64_t(0));
}

}  // namespace settingsdetail

namespace {

// After the defaults are written (at start, or by a reset): the settings made
// from others, the display and content flags, the theme and the user agent.
// `atStart`: landscape follows its setting and the first start's corrections
// are made.
void applyStoredSettings(core::Settings& settings, const DeviceInfo& device, bool atStart) {
    using namespace settingsdetail;
    (void)settings.synchronize();
    writeSignatureDefault(settings, device);
    applyDisplayFlags(settings, atStart, device);
    // The corrections come before applyContentFlags and after the table rows, so they overrule a
    // default or an older stored value of the same key.
    oneTimeCorrections(settings, atStart);
    applyContentFlags(settings);
    ZBColorManager::applyColorTheme(settings);
    settings.set("newImageQuality", int64_t(0));
    applyUserAgent(settings, device);
}

}  // namespace

// A tablet is never a tall phone, whatever the caller passes, so later code can test the two flags
// separately. If uname fails, machine stays empty. The system version is not asked of the machine:
// it keeps the default from the struct.
DeviceInfo DeviceInfo::current(bool tablet, bool tallPhone, int orientation) {
    DeviceInfo d;
    d.tablet = tablet;
    d.tallPhone = !tablet && tallPhone;
    d.model = tablet ? "iPad" : "iPhone";
    struct utsname u {};
    if (uname(&u) == 0) d.machine = u.machine;
    d.orientation = orientation;
    return d;
}

// atoi stops at the dot, so "6.1" gives 6; a text that does not start with a number gives 0, which
// fails every version test in writeDeviceFacts.
int DeviceInfo::systemMajor() const { return std::atoi(systemVersion.c_str()); }

DisplayGlobals& displayGlobals() {
    static DisplayGlobals globals;
    return globals;
}

// Any index outside 0 to 4, such as -1 or 7, gives 14, the same size as index 1, which is the
// default in the table.
double postFontSizeFor(int64_t index) {
    switch (index) {
        case 0: return 12;
        case 1: return 14;
        case 2: return 16;
        case 3: return 18;
        case 4: return 20;
        default: return 14;
    }
}

bool threadLayoutFlagFor(int64_t layout) { return layout != 0; }

// Keeps the three sizes consistent; set them through here and not one by one. A stored index of 2
// gives 16, 16 and 17.
void applyPostFontSize(const core::Settings& settings) {
    DisplayGlobals& g = displayGlobals();
    g.postFontSize = postFontSizeFor(settings.integerForKey("FontSize"));
    g.postFontSizeCopy = g.postFontSize;
    g.postFontSizePlusOne = g.postFontSize + 1;
}

void writeDeviceFacts(core::Settings& settings, const DeviceInfo& device) {
    const int major = device.systemMajor();
    settings.set("IsOniPad", device.tablet);
    settings.set("IsOniPhone5", !device.tablet && device.tallPhone);
    // The hardware identifier of this machine names no known handset: its
    // platform type is 0, so multitasking follows the tablet fact.
    settings.set("SupportMultiTask", device.tablet);
    settings.set("SupportMap", major >= 4);
    settings.set("SupportClipBoard", major >= 4);
    // The one key here that is not a fact of the device: it is written only when absent, so a
    // launch does not undo a stored choice.
    if (!settings.exists("VTRL_hideTwitterFuctionsKey")) settings.set("VTRL_hideTwitterFuctionsKey", false);
    settings.set("VTRL_canTwitterKey", major >= 5);
    settings.set("IsOniOS5", major >= 5);
    // Compares the version with its fraction, unlike the tests on major above. With the default
    // "6.1" this one and all the others hold.
    settings.set("VTRL_canComposeFaceBook", std::atof(device.systemVersion.c_str()) >= 6.0);
}

void setDeviceLayoutMetrics(const DeviceInfo& device) {
    DisplayGlobals& g = displayGlobals();
    g.screenWidth = device.tablet ? 768 : 320;
    g.screenHeight = device.tablet ? 1024 : (device.tallPhone ? 568 : 480);
    g.bannerMaxHeight = device.tablet ? 110 : 50;
    g.bannerMaxWidth = device.tablet ? 1000 : 300;
    g.maxPostHeight = device.tablet ? 4960 : 1960;
    g.maxPostHeightLimit = device.tablet ? 5000 : 2000;
    // Orientations 3 and 4 are the sideways ones and count only for a tablet; a phone starts as
    // portrait whatever its orientation says.
    g.portrait = device.tablet ? !(device.orientation == 3 || device.orientation == 4) : true;
    ShellState::setDeviceMetrics(device.tablet, device.tallPhone);
    ShellState::setPortrait(g.portrait);
}

// Type 3 without a usable custom text, and any type outside 0 to 3, write nothing, so the string
// stored earlier stays in force and is what gets returned. Type 1 with the default device gives
// "Mozilla/5.0 Firefox/3.5.6 Zubrik/1.0".
std::string applyUserAgent(core::Settings& settings, const DeviceInfo& device) {
    switch (settings.integerForKey("userAgentType")) {
        case 0:
            settings.set("userAgentstring",
                         core::format("Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, "
                                      "like Gecko) Version/5.1 Mobile/9A334 Safari/7534.48.3 %@/%@",
                                      {core::Value(device.displayName), core::Value(device.version)}));
            break;
        case 1:
            settings.set("userAgentstring", core::format("Mozilla/5.0 Firefox/3.5.6 %@/%@",
                                                         {core::Value(device.displayName), core::Value(device.version)}));
            break;
        case 2: settings.set("userAgentstring", "Zubrik"); break;
        case 3: {
            const core::Value custom = settings.valueForKey("CustomizedUserAgentKey");
            if (custom.isString() && !custom.str().empty()) settings.set("userAgentstring", custom.str());
            break;
        }
        default: break;
    }
    std::string agent = settings.stringForKey("userAgentstring");
    displayGlobals().userAgent = agent;
    // An empty string clears the display global but is not passed on, so ShellState keeps the
    // agent it had.
    if (!agent.empty()) ShellState::setUserAgent(agent);
    return agent;
}

void applySettingsDefaults(core::Settings& settings, const DeviceInfo& device) {
    using namespace settingsdetail;
    // Has to be read before the loop: the first row writes newKLengthKey, after which every run
    // would look like a later one.
    const bool firstRun = !settings.exists("newKLengthKey");
    for (const Row& row : defaultsTable()) {
        // A first run writes its rows without looking at what is stored; a later run touches a key
        // only when it is absent, so the user's choices survive.
        const bool applies = firstRun ? (row.paths & F) : ((row.paths & M) && !settings.exists(row.key));
        if (!applies || (row.when && !row.when(settings))) continue;
        settings.set(row.key, row.value(settings, device));
    }
    // Old key present and new key absent means an older installation is being started for the
    // first time with the new names.
    if (firstRun && settings.exists("kLengthKey")) {
        struct Carry {
            const char* from;
            const char* to;
        };
        static const Carry carries[] = {
            {"kLengthKey", "newKLengthKey"},
            {"enabledSignature", "newEnabledSignature"},
            {"enableShakeToReply", "newEnableShakeToReply"},
            {"showlastvisited", nullptr},
            {"enableLandScapeMode", "newEnableLandScapeMode"},
            {"imageQuality", "newImageQuality"},
        };
        // Runs after the defaults so that the old choice wins: a kLengthKey of 50 replaces the 20
        // just written. Each old key is then removed, and one without a new name is only dropped.
        for (const Carry& c : carries) {
            if (!settings.exists(c.from)) continue;
            if (c.to) settings.set(c.to, settings.valueForKey(c.from));
            settings.remove(c.from);
        }
    }
    applyStoredSettings(settings, device, true);
}

void resetAllSettings(core::Settings& settings, const DeviceInfo& device) {
    using namespace settingsdetail;
    // Neither the row's condition nor an existing value is looked at here, so VTRL_twitterValueKey
    // is written even where Twitter is not available.
    for (const Row& row : defaultsTable()) {
        if (row.paths & R) settings.set(row.key, row.value(settings, device));
    }
    applyStoredSettings(settings, device, false);
    settings.removeKeysWithPrefix("VTRL_lastestSubTabKey:");
    settings.removeKeysWithPrefix("VTRL_dashBoardSubTabKey:");
}

}  // namespace shell
