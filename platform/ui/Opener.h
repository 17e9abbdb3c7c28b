// Handing an address to the desktop: the browser for web addresses, the mail
// program for mail addresses. Only "http", "https" and "mailto" addresses
// ever leave the program (the scheme compared without regard to case); every
// other scheme is refused. The address goes to `xdg-open` as one argument of
// an argument vector (posix_spawn, never a shell), and is refused when it
// holds control characters or spaces, or is not a well-formed address of its
// scheme (a web address needs a host, a mail address something after
// "mailto:").
//
// Main thread or any thread: nothing here touches views.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace ui {

// Error domain of refused or failed openings.
inline constexpr const char* kOpenerErrorDomain = "ui.Opener";
inline constexpr int kOpenerRefusedScheme = 1;  // not http, https or mailto
inline constexpr int kOpenerMalformed = 2;      // control characters, spaces, no host, empty mail address
inline constexpr int kOpenerNoHandler = 3;      // no xdg-open on the PATH
inline constexpr int kOpenerSpawnFailed = 4;

// True for "http", "https" and "mailto" in any case.
bool isExternallyOpenableScheme(std::string_view scheme);

// Whether openExternalURL would take the address: an allowed, well-formed
// address and a handler to give it to (xdg-open on the PATH, or the test hook).
bool canOpenExternalURL(std::string_view url);

// Checks the address as above and starts `xdg-open <url>`; the child is
// reaped in the background. Answers an error of kOpenerErrorDomain when the
// address is refused or nothing could be started.
core::Status openExternalURL(std::string_view url);

// Tests: while set, checked addresses go to `hook` instead of a new process
// (and a handler counts as present). An empty function restores spawning.
void setExternalOpenerHookForTesting(std::function<core::Status(const std::string& url)> hook);

}  // namespace ui
