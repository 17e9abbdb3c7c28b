// Helpers for the text input tests: delegates that write every call into a
// shared log (and refuse what they are told to), and notification watchers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "core/Notifications.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace texttest {

using Log = std::vector<std::string>;

// Gives "location,length,"text"", so range (2, 0) with replacement x becomes 2,0,"x". The quotes
// keep an empty replacement visible in a log line; quotes inside the text are not escaped.
inline std::string rangeText(ui::TextRange r, const std::string& s) {
    return std::to_string(r.location) + "," + std::to_string(r.length) + ",\"" + s + "\"";
}

// Writes "name:call" lines; `muted` drops begin and end calls (as the
// growing editor does while it swaps its inputs).
class Recorder {
public:
    // Recorders built on the same log append to one list, so the order of calls across several
    // inputs can be compared; the name prefix tells them apart.
    Recorder(std::shared_ptr<Log> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
    bool allowBegin = true, allowEnd = true;
    std::string refuseContaining;  // refuse changes whose replacement contains this
    bool muted = false;

protected:
    // Muting goes by a case-sensitive search for "Begin" or "End" in the call, so shouldBegin and
    // didEnd are dropped while didChange stays. The answer is returned either way, so muting never
    // alters what the delegate allows.
    bool note(const std::string& call, bool answer = true) {
        bool beginOrEnd = call.find("Begin") != std::string::npos || call.find("End") != std::string::npos;
        if (!(muted && beginOrEnd)) log_->push_back(name_ + ":" + call);
        return answer;
    }
    // Logs before deciding, so refused changes appear too. It writes to the log directly rather
    // than through note, otherwise a replacement text containing "Begin" or "End" would vanish
    // while muted.
    bool noteChange(ui::TextRange r, const std::string& s) {
        log_->push_back(name_ + ":shouldChange(" + rangeText(r, s) + ")");
        // The empty test must come first: find with an empty string returns 0, not npos, which
        // would refuse every change.
        return refuseContaining.empty() || s.find(refuseContaining) == std::string::npos;
    }
    std::shared_ptr<Log> log_;
    std::string name_;
};

class FieldRecorder : public ui::TextFieldDelegate, public Recorder {
public:
    using Recorder::Recorder;
    bool allowClear = true, allowReturn = true;
    int emptyBackspaces = 0;

    bool textFieldShouldBeginEditing(ui::TextField&) override { return note("shouldBegin", allowBegin); }
    void textFieldDidBeginEditing(ui::TextField&) override { note("didBegin"); }
    bool textFieldShouldEndEditing(ui::TextField&) override { return note("shouldEnd", allowEnd); }
    void textFieldDidEndEditing(ui::TextField&) override { note("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, ui::TextRange r, const std::string& s) override {
        return noteChange(r, s);
    }
    bool textFieldShouldClear(ui::TextField&) override { return note("shouldClear", allowClear); }
    bool textFieldShouldReturn(ui::TextField&) override { return note("shouldReturn", allowReturn); }
    void textFieldDidDeleteBackwardWhenEmpty(ui::TextField&) override {
        ++emptyBackspaces;
        note("emptyBackspace");
    }
};

class ViewRecorder : public ui::TextViewDelegate, public Recorder {
public:
    using Recorder::Recorder;
    bool logSelection = true;

    bool textViewShouldBeginEditing(ui::TextView&) override { return note("shouldBegin", allowBegin); }
    void textViewDidBeginEditing(ui::TextView&) override { note("didBegin"); }
    bool textViewShouldEndEditing(ui::TextView&) override { return note("shouldEnd", allowEnd); }
    void textViewDidEndEditing(ui::TextView&) override { note("didEnd"); }
    bool textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange r, const std::string& s) override {
        return noteChange(r, s);
    }
    void textViewDidChange(ui::TextView&) override { note("didChange"); }
    void textViewDidChangeSelection(ui::TextView& v) override {
        // The range is read from the view during the callback, so the line shows the selection as
        // the view reports it at that moment.
        if (logSelection) {
            log_->push_back(name_ + ":selection(" + std::to_string(v.selectedRange().location) + "," +
                            std::to_string(v.selectedRange().length) + ")");
        }
    }
};

// Writes "notice:<name without its prefix>" for each of the names posted.
inline std::vector<core::Observation> watchNotices(std::shared_ptr<Log> log, const std::vector<const char*>& names) {
    std::vector<core::Observation> out;
    for (const char* name : names) {
        std::string shortName = name;
        // rfind with start position 0 can match only at the front, so this strips a leading "ui."
        // and leaves one further inside alone. Names without the prefix are logged whole.
        if (shortName.rfind("ui.", 0) == 0) shortName = shortName.substr(3);
        // The handler copies the shared log pointer and the short name, because both locals are
        // gone once this function has returned.
        out.push_back(core::NotificationCenter::shared().addObserver(
            name, nullptr, [log, shortName](const core::Notification&) { log->push_back("notice:" + shortName); }));
    }
    return out;
}

}  // namespace texttest
