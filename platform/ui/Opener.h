// Desktop services: opening a link in the desktop's programs, composing a
// mail, saving a picture to the user's pictures folder.
//
// Outside programs (xdg-open, xdg-email) are started through
// core::ProgramLauncher: found on PATH, given an argument vector (never a
// shell), reaped when they end. Tests install a core::RecordingLauncher
// (ProgramLauncher::setShared) to see what would have been started.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace gfx {
class Image;
}

namespace ui {

// Error codes of the domain "ui.desktop".
namespace desktoperr {
inline constexpr const char* kDomain = "ui.desktop";
enum : int64_t {
    SchemeNotAllowed = 1,  // not an http, https or mailto address
    BadAddress = 2,        // empty, or control characters inside
    NoHandler = 3,         // the desktop has no program for it
    NoPicture = 4,         // an empty image was given
    SaveFailed = 5,        // the picture could not be encoded or written
};
}  // namespace desktoperr

// ---- links ----
// True for "http", "https" and "mailto" in any case (ASCII letters only, so no
// look-alike letter passes for an allowed scheme).
bool isExternallyOpenableScheme(std::string_view scheme);
// Whether the address is one the desktop may be asked to open: http, https or
// mailto (any case), with no control characters, and well formed for its
// scheme (a web address needs a host, a mail address something after
// "mailto:").
bool isExternalURLAllowed(std::string_view url);
// An allowed address and the opener (xdg-open) on PATH.
bool canOpenExternalURL(std::string_view url);
// Hands the address to xdg-open as one argument; a mailto: address goes with
// its to, cc, bcc, subject and body fields only (never "attach=" or another
// field a mail program would act on). When it cannot leave the
// program (no opener installed, or the opener did not start) the user is
// also told in the window (tellLinkNotOpened); a refused address is only
// answered, its caller says why.
core::Status openExternalURL(std::string_view url);
// An alert "Cannot Open Link" in the key window saying why and showing the
// address (cut to 300 characters); posted to the main thread, so any thread
// may call it. Nothing shows without a key window.
void tellLinkNotOpened(std::string_view url, const core::Error& why);
// Tests: while set, allowed addresses go to `hook` instead of a new process
// (and a handler counts as present). An empty function restores launching.
void setExternalOpenerHookForTesting(std::function<core::Status(const std::string& url)> hook);

// ---- mail ----
struct MailMessage {
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;  // plain text
    // Files to attach (absolute paths).
    std::vector<std::string> attachments;
};

class MailComposer {
public:
    // Whether the desktop's mail composer (xdg-email) is on PATH.
    static bool canSendMail();
    // The mailto: address of the message: recipients, then subject, body, cc
    // and bcc as percent-encoded query fields (attachments cannot be said there).
    static std::string mailtoURL(const MailMessage& mail);
    // Opens the desktop's composer filled in with the message, attachments
    // given to it as files.
    static core::Status compose(const MailMessage& mail);
};

// ---- pictures ----
class PictureSaver {
public:
    enum class Format { PNG, JPEG };
    // The user's pictures folder: XDG_PICTURES_DIR from user-dirs.dirs (in
    // XDG_CONFIG_HOME or ~/.config), else ~/Pictures.
    static std::string picturesFolder();
    // Writes the picture into the pictures folder (created when missing) under
    // a new name made from the date and time ("Zubrik 2026-01-31 at
    // 14.05.09.png", " 2", " 3" … added when taken), never from an address;
    // atomically (no half-written file). Answers the file's path, or why not.
    static core::Result<std::string> save(const gfx::Image& image, Format format = Format::PNG);
};

}  // namespace ui
