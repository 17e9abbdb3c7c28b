// Crash capture: a crash text written at the moment of the crash by an
// async-signal-safe handler into a file opened beforehand, and taken into the
// settings' crash record at the next start.
//
// The handler covers fatal signals (segmentation fault, abort, bus error,
// arithmetic error, illegal instruction) and std::terminate (an uncaught
// exception: its type and message are the name and reason). It formats nothing
// with the allocator: the fixed parts of the text (device, system, program)
// are prepared when the capture is installed; the current forum address is
// copied into a fixed buffer whenever it changes. The signal handlers run on
// an alternate stack, so that a stack overflow is recorded too: the capture
// gives one to the thread that installs it, and every thread the platform
// starts (the workers, the settings writer, the network loops) holds one of
// its own for its life (core::ThreadSignalStack).
//
// The crash file is the program's own: it is opened without following a link
// and used only when it is a regular file.
#pragma once

#include <string>
#include <string_view>

namespace core {
class Settings;
}

namespace shell {

struct CrashHeader {
    std::string machine;        // the hardware identifier
    std::string systemName;
    std::string systemVersion;
    std::string displayName;
    std::string version;
};

namespace CrashCapture {

// The crash file of the program ("crash.txt" in the data folder).
std::string defaultPath();
// Opens (creates) the file and installs the handlers. Calling it again
// replaces the file and header. A link in the file's place is removed (the
// link, not what it points to); false when the file cannot be opened or is
// not a regular file.
bool install(const std::string& path, const CrashHeader& header);
// Removes the handlers and closes the file (tests).
void uninstall();
// The forum address recorded with a crash (main thread; copied, cut at 1 KiB).
void setCurrentForum(std::string_view url);

// Moves a crash text left by an earlier run into the settings' crash record:
// `AppCrashReportSymbols` (the text), `AppCrashReportForum` (when the forum
// address was not empty) and `AppAbnormallyAbort` YES; then empties the
// file. Bytes that are not UTF-8 are stored as U+FFFD. A link in the file's
// place is removed unread. Answers whether there was a text.
bool collect(const std::string& path, core::Settings& settings);

// Writes what the handler would write for a crash of the given name and
// reason (tests of the file format; the handlers use the same writer).
void writeCrashForTesting(const char* name, const char* reason);

}  // namespace CrashCapture

}  // namespace shell
