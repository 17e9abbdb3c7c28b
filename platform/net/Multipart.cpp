/*
 * Collects the parts of a multipart/form-data body as items and writes them out in one pass.
 * Adding a part clears settled_, and the next call of boundary(), contentType() or body() then
 * scans the headers and data of the non-raw items for a boundary that occurs in none of them. That
 * scan ends before body() writes its first delimiter, so the content type and the body agree as
 * long as no part is added between reading the two.
 */
#include "net/Multipart.h"

#include <random>

namespace net {
namespace {

std::string stripLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::string headerLine(std::string_view name, std::string_view value) {
    return stripLineBreaks(name) + ": " + stripLineBreaks(value) + "\r\n";
}

}  // namespace

MultipartBuilder::MultipartBuilder(std::string boundary) : proposed_(std::move(boundary)) {
    if (proposed_.empty()) proposed_ = "----ZubrikFormBoundary";
    proposed_ = stripLineBreaks(proposed_);
}

// A quote would end the quoted name early and a line break would end the header line, so both are
// dropped: a"b becomes ab.
std::string MultipartBuilder::sanitizeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (c != '\r' && c != '\n' && c != '"') out += c;
    return out;
}

void MultipartBuilder::addField(std::string_view name, std::string_view value) {
    Item item;
    item.headers = "Content-Disposition: form-data; name=\"" + sanitizeName(name) + "\"\r\n";
    item.data = std::string(value);
    items_.push_back(std::move(item));
    settled_ = false;
}

void MultipartBuilder::addFile(std::string_view name, std::string_view filename, std::string_view contentType,
                               core::Bytes data, const HeaderLines& extraHeaders) {
    Item item;
    item.headers = "Content-Disposition: form-data; name=\"" + sanitizeName(name) + "\"; filename=\"" +
                   sanitizeName(filename) + "\"\r\n";
    if (!contentType.empty()) item.headers += headerLine("Content-Type", contentType);
    for (const auto& [n, v] : extraHeaders) item.headers += headerLine(n, v);
    item.data = std::move(data);
    items_.push_back(std::move(item));
    settled_ = false;
}

void MultipartBuilder::addPart(const HeaderLines& headers, core::Bytes data) {
    Item item;
    for (const auto& [n, v] : headers) item.headers += headerLine(n, v);
    item.data = std::move(data);
    items_.push_back(std::move(item));
    settled_ = false;
}

// Leaves settled_ alone, because settle() skips raw items and they cannot change the choice of
// boundary.
void MultipartBuilder::appendRaw(std::string_view bytes) {
    Item item;
    item.raw = true;
    item.data = std::string(bytes);
    items_.push_back(std::move(item));
}

std::string MultipartBuilder::chooseBoundary(std::string proposed, const std::vector<std::string_view>& texts) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    auto collides = [&](const std::string& b) {
        for (std::string_view t : texts)
            if (t.find(b) != std::string_view::npos) return true;
        return false;
    };
    if (!collides(proposed)) return proposed;
    std::random_device rd;
    std::mt19937 gen(rd());
    // sizeof counts the closing NUL: 63 bytes for 62 characters, so the highest index is 63 - 2 =
    // 61, the digit 9. Both bounds are inclusive.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(alphabet)) - 2);
    std::string b = proposed;
    // Each round adds 16 random characters; a collision after that is only
    // possible with data made to contain them, so this ends at once in practice.
    while (collides(b))
        for (int i = 0; i < 16; ++i) b += alphabet[pick(gen)];
    return b;
}

void MultipartBuilder::settle() {
    if (settled_) return;
    std::vector<std::string_view> texts;
    for (const auto& item : items_) {
        if (item.raw) continue;
        texts.push_back(item.headers);
        texts.push_back(item.data);
    }
    // Starts from the boundary already in use, so one handed out earlier changes only when a later
    // part contains it, and then by growing at its end.
    boundary_ = chooseBoundary(boundary_.empty() ? proposed_ : boundary_, texts);
    settled_ = true;
}

const std::string& MultipartBuilder::boundary() {
    settle();
    return boundary_;
}

std::string MultipartBuilder::contentType() { return "multipart/form-data; boundary=" + boundary(); }

core::Bytes MultipartBuilder::body() {
    settle();
    const std::string delimiter = "--" + boundary_ + "\r\n";
    size_t total = 0;
    // The 4 covers the blank line after the headers and the CRLF after the data.
    for (const auto& item : items_) total += item.headers.size() + item.data.size() + delimiter.size() + 4;
    core::Bytes out;
    // The closing line is two bytes longer than a delimiter; the other two of the 4 leave room for
    // the leading CRLF.
    out.reserve(total + delimiter.size() + 4);
    if (leadingCrlf_) out += "\r\n";
    for (const auto& item : items_) {
        if (item.raw) {
            out += item.data;
            continue;
        }
        out += delimiter;
        out += item.headers;
        out += "\r\n";
        out += item.data;
        out += "\r\n";
    }
    out += "--" + boundary_ + "--\r\n";
    return out;
}

}  // namespace net
