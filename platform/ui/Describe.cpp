// Views describing themselves: the one-line descriptions and the tree dump.
#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/Text.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Counts source characters, not output: a newline counts once though it is written as two.
constexpr size_t kMaxQuotedCharacters = 80;

// typeid on the reference gives the object's most derived class, so subclasses need no override to
// show their name. If demangling fails, the raw name is used. The demangled buffer comes from
// malloc, hence std::free as the deleter.
std::string className(const View& v) {
    const char* raw = typeid(v).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    std::string out = status == 0 && name ? name.get() : raw;
    // Namespaces say nothing here: "ui::Label" is "Label".
    for (const char* noise : {"(anonymous namespace)::", "ui::"}) {
        for (size_t at = out.find(noise); at != std::string::npos; at = out.find(noise)) {
            out.erase(at, std::char_traits<char>::length(noise));
        }
    }
    return out;
}

// Asks describeSubviews rather than reading the subviews, so a view can leave its inner parts out
// of the dump.
void dump(const View& v, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    out += v.describe();
    out += '\n';
    std::vector<const View*> subs;
    v.describeSubviews(subs);
    for (const View* s : subs) {
        if (s) dump(*s, depth + 1, out);
    }
}

}  // namespace

// Gives at most two decimals without trailing zeros: 12.5 prints as "12.50" and becomes "12.5",
// while 3 goes from "3.00" through "3." to "3". A value such as -0.001 rounds to negative zero,
// which compares equal to 0 and is replaced by it.
std::string describeNumber(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rounded);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string describeQuoted(std::string_view raw) {
    // Cleaned first because the loop steps by UTF-8 characters. The view below points into this
    // string, which must outlive it.
    const std::string clean = core::text::sanitizeUtf8(raw);
    std::string_view text = clean;
    std::string out = "\"";
    size_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Tested before a character is added, so a text of exactly 80 is shown whole and one of 81
        // gets the ellipsis.
        if (count == kMaxQuotedCharacters) {
            out += "…";
            break;
        }
        size_t next = i + core::text::byteOffset(text.substr(i), 1);
        // Moves on by at least one byte, so the loop ends.
        if (next <= i) next = i + 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only single ASCII bytes are escaped; longer characters are copied whole. Byte 27, for
        // instance, comes out as \x1b.
        if (next == i + 1 && c < 0x80) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\x%02x", c);
                        out += buf;
                    } else {
                        out += char(c);
                    }
            }
        } else {
            out.append(text.substr(i, next - i));
        }
        ++count;
        i = next;
    }
    out += '"';
    return out;
}

// Gives a line such as "Label (10,20,100.5,44) hidden"; the words after the frame appear only when
// they apply.
std::string View::describe() const {
    Rect f = frame();
    std::string out = className(*this);
    out += " (" + describeNumber(f.x()) + "," + describeNumber(f.y()) + "," + describeNumber(f.width()) + "," +
           describeNumber(f.height()) + ")";
    if (hidden_) out += " hidden";
    if (alpha_ < 1) out += " alpha=" + describeNumber(alpha_);
    if (isFirstResponder()) out += " first-responder";
    return out;
}

void View::describeSubviews(std::vector<const View*>& out) const {
    for (const auto& s : subviews_) out.push_back(s.get());
}

std::string dumpViewTree(const View& root) {
    std::string out;
    dump(root, 0, out);
    return out;
}

std::string Window::dumpTree() const {
    std::string out = dumpViewTree(*this);
    // Depth 1 makes the status bar read as the window's last child.
    dump(*statusBar_, 1, out);
    return out;
}

}  // namespace ui
