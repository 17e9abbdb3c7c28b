// JSON text written piece by piece, into a string or in large chunks to a file.
//
//   json::Writer w;                  // or json::Writer w(stdout) to stream
//   w.beginObject();
//   w.key("id"); w.integer(12);
//   w.key("tags"); w.beginArray(); w.string("a"); w.endArray();
//   w.endObject();
//   std::string text = w.take();
//
// The text is the one toJson (json/Json.h) writes, byte for byte, compact or
// indented by two spaces: strings keep their UTF-8 with '"', '\\' and control
// characters escaped ("\b", "\f", "\n", "\r", "\t", other ones "\u001f"), and each
// invalid UTF-8 sequence replaced by U+FFFD (one per lone or misplaced byte, one
// per sequence cut short); numbers with a fraction keep it ("1.0"), NaN and
// infinities become null. value() writes a whole core::Value in toJson's mapping.
//
// The caller keeps the structure right: key() only directly inside an object and
// before each of its values, one value at the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"

namespace json {

class Writer {
public:
    // Into a string, which take() hands over.
    explicit Writer(bool pretty = false) : pretty_(pretty) {}
    // Into `out`: the text is written whenever kChunk bytes are waiting, and by
    // flush() and the destructor. The file is not closed.
    explicit Writer(std::FILE* out, bool pretty = false);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    static constexpr size_t kChunk = 64 * 1024;

    // Text for a terminal: DEL and the C1 controls (U+0080 to U+009F) are
    // written as \u escapes too, besides the C0 controls and ESC that are
    // always escaped, so that no string can move the cursor, set the window
    // title or clear the screen when the text is shown. Still valid JSON that
    // reads back the same.
    void setEscapeTerminalControls(bool on) { terminal_ = on; }

    void null();
    void boolean(bool b);
    void integer(int64_t i);
    void number(double d);
    void string(std::string_view text);
    // A string of the standard base64 text ('=' padded) of the bytes.
    void base64(std::string_view bytes);
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    // A value in toJson's mapping (dates as ISO text in UTC, data as base64).
    void value(const core::Value& v);
    // Text outside the JSON value (a line break after it, say), as it is.
    void raw(std::string_view text);

    // The text written so far (for a file: what is still waiting).
    const std::string& text() const { return out_; }
    std::string take();
    // Writes what is waiting to the file and flushes it; false once a write has
    // failed (what follows a failed write is dropped).
    bool flush();
    bool ok() const { return ok_; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline(size_t depth);
    void quoted(std::string_view text);
    void writeOut();
    void maybeFlush() {
        if (file_ && out_.size() >= kChunk) writeOut();
    }

    std::string out_;
    std::FILE* file_ = nullptr;
    // One entry per open container: how many members or elements it has so far.
    std::vector<size_t> counts_;
    bool pretty_ = false;
    bool afterKey_ = false;
    bool terminal_ = false;
    bool ok_ = true;
};

}  // namespace json
