/*
 * Decides which links may leave the program, hands them and composed mails to the desktop's helper
 * programs, and writes pictures to the user's folder under a free name. A link passes checkAddress
 * first, then loses the mail fields outside a short list, and then goes to the test hook when one
 * is set, or else to the launcher; a launch that fails also posts an alert to the main queue. The
 * hook, kept behind a mutex, is the one piece of state shared between calls. Mail and picture
 * calls report failure through their result alone and show no alert.
 */
#include "ui/Opener.h"

#include <ctime>
#include <mutex>
#include <optional>

#include "core/Files.h"
#include "core/Launch.h"
#include "core/Localization.h"
#include "core/MainQueue.h"
#include "core/Text.h"
#include "graphics/Image.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

namespace ui {

namespace {

constexpr const char* kOpener = "xdg-open";
// The characters of an address an alert shows.
constexpr size_t kShownLinkChars = 300;
constexpr const char* kMailer = "xdg-email";

core::Error desktopError(int64_t code, std::string message) {
    return core::Error(desktoperr::kDomain, code, std::move(message));
}

// The bytes are read as unsigned char: with a signed char, the bytes of UTF-8 text from 0x80 up
// would be negative, pass for "less than 0x20" and get refused.
bool hasControlCharacters(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The mutex and the slot below are made on first use, so code that runs during static
// initialization in another source file can set or read the hook. Take this mutex before touching
// hookSlot.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

std::function<core::Status(const std::string&)>& hookSlot() {
    static std::function<core::Status(const std::string&)> hook;
    return hook;
}

// Answers a copy, so the lock is released before the hook runs. A hook that sets or clears the
// hook itself therefore does not deadlock, and one being replaced on another thread stays valid
// until its call ends.
std::function<core::Status(const std::string&)> currentHook() {
    std::lock_guard<std::mutex> lock(hookMutex());
    return hookSlot();
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters, digits, "+", "-" and "." after a first letter.
bool validScheme(std::string_view s) {
    if (s.empty() || !asciiLetter(s[0])) return false;
    for (char c : s) {
        if (!asciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Nothing when the address may leave the program; otherwise why not.
std::optional<core::Error> checkAddress(std::string_view url) {
    if (url.empty() || hasControlCharacters(url)) {
        return desktopError(desktoperr::BadAddress, "the address is empty or holds control characters");
    }
    // The scheme is what stands before the first colon. In "example.org:80/a" that is
    // "example.org", which is refused as a scheme that is not allowed; text without a colon gets
    // the same answer.
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || !isExternallyOpenableScheme(url.substr(0, colon))) {
        return desktopError(desktoperr::SchemeNotAllowed, "only http, https and mailto addresses are opened");
    }
    std::string_view scheme = url.substr(0, colon);
    std::string_view rest = url.substr(colon + 1);
    // A mail address needs no recipient here: "mailto:?subject=Hi" passes because something
    // follows the colon, and "mailto:" alone does not.
    if (core::text::equalsIgnoringCase(scheme, "mailto")) {
        if (rest.empty()) return desktopError(desktoperr::BadAddress, "the mail address is empty");
        return std::nullopt;
    }
    if (rest.substr(0, 2) != "//") return desktopError(desktoperr::BadAddress, "the web address has no host");
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority[0] == ':' || authority.find(' ') != std::string_view::npos) {
        return desktopError(desktoperr::BadAddress, "the web address has no host");
    }
    return std::nullopt;
}

// The fields of a mail address a mail program is handed: the others (an
// "attach=" naming one of the user's files, headers of the program's own)
// would let a link do more than start a message.
bool isMessageField(std::string_view name) {
    // The name is decoded before it is compared, so that an encoded spelling is judged like the
    // plain one: "%61ttach" is still "attach" and is dropped, while "%73ubject" counts as
    // "subject".
    const std::string decoded = core::text::percentDecode(name);
    for (const char* known : {"to", "cc", "bcc", "subject", "body"}) {
        if (core::text::equalsIgnoringCase(decoded, known)) return true;
    }
    return false;
}

// A mailto: address with only its message fields; other addresses as given.
std::string withMessageFieldsOnly(std::string_view url) {
    const size_t colon = url.find(':');
    if (!core::text::equalsIgnoringCase(url.substr(0, colon), "mailto")) return std::string(url);
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    std::string kept(url.substr(0, query));
    // Turns to "&" only after a field was kept, so the first kept field follows "?" even when
    // fields before it were dropped. With none kept, no "?" is left at the end.
    char separator = '?';
    for (const std::string& field : core::text::split(url.substr(query + 1), "&")) {
        // A field without "=" is judged by its whole text, since find then answers npos and substr
        // takes everything. Kept fields are copied as they were written, not encoded a second
        // time.
        if (!isMessageField(std::string_view(field).substr(0, field.find('=')))) continue;
        kept.append(1, separator).append(field);
        separator = '&';
    }
    return kept;
}

// Joins the addresses with commas. Empty ones are skipped before the comma is added, so a list of
// nothing but empty strings gives an empty string, which mailtoURL uses to leave out cc and bcc.
std::string encodeAddresses(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& a : list) {
        if (a.empty()) continue;
        if (!out.empty()) out += ',';
        // Everything but letters, digits, "-._~", '@' and '+' encoded: ',' separates
        // addresses and '?', '&' start the fields.
        out += core::text::percentEncode(a, "@+");
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- links

bool isExternallyOpenableScheme(std::string_view scheme) {
    if (!validScheme(scheme)) return false;
    return core::text::equalsIgnoringCase(scheme, "http") || core::text::equalsIgnoringCase(scheme, "https") ||
           core::text::equalsIgnoringCase(scheme, "mailto");
}

bool isExternalURLAllowed(std::string_view url) { return !checkAddress(url); }

// A set hook counts as a handler, so tests need no opener installed. Without one, PATH is searched
// again at each call, and the answer may have changed by the time openExternalURL runs.
bool canOpenExternalURL(std::string_view url) {
    if (!isExternalURLAllowed(url)) return false;
    return currentHook() || !core::ProgramLauncher::shared()->find(kOpener).empty();
}

core::Status openExternalURL(std::string_view url) {
    // The check comes before the hook and the launcher, so neither of them sees a refused address,
    // and a refusal returns before the alert code.
    if (auto refused = checkAddress(url)) return *refused;
    std::string address = withMessageFieldsOnly(url);
    if (auto hook = currentHook()) return hook(address);
    auto launcher = core::ProgramLauncher::shared();
    core::Status opened = launcher->find(kOpener).empty()
                              ? core::Status(desktopError(desktoperr::NoHandler, "no program opens links here"))
                              : launcher->launch({kOpener, std::move(address)});
    // The alert shows the address as the caller gave it, not the filtered one, which may have been
    // moved into the argument list by now.
    if (!opened.ok()) tellLinkNotOpened(url, opened.error());
    return opened;
}

void tellLinkNotOpened(std::string_view url, const core::Error& why) {
    // The domain is compared as well as the code: the launcher's errors may carry the same number
    // with another meaning.
    std::string message = why.code == desktoperr::NoHandler && why.domain == desktoperr::kDomain
                              ? core::toolkitText("No program on this computer opens links. Installing xdg-utils "
                                                  "(the desktop's link opener) lets the program hand them on.")
                              : core::toolkitText("The desktop could not open the link.");
    // The text is cut by clusters, so a character made of several code points is not split. The
    // ellipsis is added only when the result has fewer bytes than the address, that is, when
    // something was cut.
    std::string shown = core::text::cutClusters(url, kShownLinkChars);
    if (shown.size() < url.size()) shown += "\u2026";
    message += "\n\n" + shown;
    // Said on the main thread, in the window the user looks at.
    core::MainQueue::shared().postUnowned([message] {
        // The key window is looked up when the block runs, not when it is posted, so the alert
        // goes to the window that is in front by then. The block holds its own copy of the message
        // because the caller's view of the address may be gone.
        Window* window = Application::shared().keyWindow();
        if (!window) return;
        auto alert = std::make_shared<AlertView>(core::toolkitText("Cannot Open Link"), message, core::toolkitText("OK"));
        alert->show();
    });
}

void setExternalOpenerHookForTesting(std::function<core::Status(const std::string& url)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    hookSlot() = std::move(hook);
}

// ---------------------------------------------------------------- mail

bool MailComposer::canSendMail() { return !core::ProgramLauncher::shared()->find(kMailer).empty(); }

std::string MailComposer::mailtoURL(const MailMessage& mail) {
    std::string url = "mailto:" + encodeAddresses(mail.to);
    std::vector<std::pair<std::string, std::string>> fields;
    if (!mail.subject.empty()) fields.emplace_back("subject", core::text::percentEncode(mail.subject));
    // Every break is first brought to LF and then to CR LF. Replacing LF directly would turn an
    // existing CR LF into CR CR LF; this way "a\r\nb\nc" becomes "a\r\nb\r\nc".
    if (!mail.body.empty()) {
        // Line breaks travel as CR LF, as mail bodies have them.
        std::string body = core::text::replaceAll(core::text::replaceAll(mail.body, "\r\n", "\n"), "\n", "\r\n");
        fields.emplace_back("body", core::text::percentEncode(body));
    }
    if (std::string cc = encodeAddresses(mail.cc); !cc.empty()) fields.emplace_back("cc", cc);
    if (std::string bcc = encodeAddresses(mail.bcc); !bcc.empty()) fields.emplace_back("bcc", bcc);
    for (size_t i = 0; i < fields.size(); ++i) url += (i == 0 ? "?" : "&") + fields[i].first + "=" + fields[i].second;
    return url;
}

core::Status MailComposer::compose(const MailMessage& mail) {
    auto launcher = core::ProgramLauncher::shared();
    if (launcher->find(kMailer).empty()) return desktopError(desktoperr::NoHandler, "no mail program here");
    std::vector<std::string> argv{kMailer, "--utf8"};
    for (const std::string& file : mail.attachments) {
        // An attachment with an empty or unprintable path is left out silently; the mail is still
        // composed with the others.
        if (file.empty() || hasControlCharacters(file)) continue;
        argv.push_back("--attach");
        argv.push_back(file);
    }
    // The address goes last, after the options. It carries no attachments, so these reach the
    // mailer only through the "--attach" pairs above.
    argv.push_back(mailtoURL(mail));
    return launcher->launch(argv);
}

// ---------------------------------------------------------------- pictures

std::string PictureSaver::picturesFolder() {
    std::string home = core::Paths::home();
    const char* configEnv = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory specification asks, and so is
    // an empty one.
    std::string config = configEnv && configEnv[0] == '/' ? configEnv : home + "/.config";
    auto text = core::readFile(config + "/user-dirs.dirs", 64 * 1024);
    if (text.ok()) {
        // Lines of the form XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path".
        for (const std::string& raw : core::text::split(text.value(), "\n")) {
            std::string line = core::text::trim(raw);
            const std::string key = "XDG_PICTURES_DIR=";
            if (line.rfind(key, 0) != 0) continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            // "$HOME" is replaced only when it stands alone or before "/". "$HOMEWORK/x" stays as
            // it is and then fails the test for a leading "/".
            if (value.rfind("$HOME", 0) == 0) {
                std::string rest = value.substr(5);
                if (rest.empty() || rest.front() == '/') value = home + rest;
            }
            // "$HOME/" alone means the feature is off: the home folder is not used.
            if (value.empty() || value.front() != '/' || value == home || value == home + "/") break;
            return value;
        }
    }
    return home + "/Pictures";
}

core::Result<std::string> PictureSaver::save(const gfx::Image& image, Format format) {
    if (image.isNull()) return desktopError(desktoperr::NoPicture, "there is no picture to save");
    // Encoding comes before any work on the disk, so a picture that cannot be encoded leaves no
    // new folder behind.
    auto encoded = format == Format::PNG ? image.encodePNG() : image.encodeJPEG(0.9);
    if (!encoded.ok()) return desktopError(desktoperr::SaveFailed, "the picture could not be encoded: " + encoded.error().message);
    std::string folder = picturesFolder();
    auto made = core::createDirectories(folder, core::Access::Shared);
    if (!made.ok()) return desktopError(desktoperr::SaveFailed, "the pictures folder could not be made: " + made.error().message);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "Zubrik %Y-%m-%d at %H.%M.%S", &tm);
    const char* extension = format == Format::PNG ? ".png" : ".jpg";
    std::string path;
    // The first try has no number and later ones end in " 2" up to " 999". If all of these are
    // taken, path stays empty and the save fails instead of replacing a picture.
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = folder + "/" + stamp;
        if (n > 1) candidate.append(" ").append(std::to_string(n));
        candidate += extension;
        if (!core::fileExists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) return desktopError(desktoperr::SaveFailed, "no free file name in the pictures folder");
    const core::Bytes& bytes = encoded.value();
    auto written = core::writeFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), core::Access::Shared);
    if (!written.ok()) return desktopError(desktoperr::SaveFailed, "the picture could not be written: " + written.error().message);
    return path;
}

}  // namespace ui
