// multipart/form-data bodies, byte for byte.
//
// The standard layout, with B the boundary and every line ending in CRLF:
//
//   [CRLF]                          only with setLeadingCrlf(true)
//   --B CRLF
//   Content-Disposition: form-data; name="N" CRLF
//   ...further part header lines... CRLF
//   CRLF
//   data CRLF
//   --B CRLF ... (next part)
//   --B-- CRLF
//
// Names and file names lose CR, LF and '"'; CR and LF are removed from every
// part header. The boundary is the one given unless it occurs in a part's
// headers or data: then random letters and digits are appended until it does
// not. Raw segments are written as they are, where they were added, and are
// not checked (they are layout, not data).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Value.h"

namespace net {

class MultipartBuilder {
public:
    using HeaderLines = std::vector<std::pair<std::string, std::string>>;

    explicit MultipartBuilder(std::string boundary);

    // A text field: Content-Disposition: form-data; name="name".
    void addField(std::string_view name, std::string_view value);
    // A file field: Content-Disposition with name and filename, then
    // Content-Type (when not empty), then the extra header lines in order
    // (e.g. {"Content-Encoding", "gzip"}).
    void addFile(std::string_view name, std::string_view filename, std::string_view contentType,
                 core::Bytes data, const HeaderLines& extraHeaders = {});
    // A part with header lines of the caller's own.
    void addPart(const HeaderLines& headers, core::Bytes data);
    // Bytes written verbatim at this place in the body.
    void appendRaw(std::string_view bytes);
    // Whether the body begins with CRLF before the first delimiter.
    void setLeadingCrlf(bool on) { leadingCrlf_ = on; }

    // The boundary that the body uses (fixed from the first call of boundary(),
    // contentType() or body() on; parts added later are still checked and may
    // change it, so read it after the last part).
    const std::string& boundary();
    // "multipart/form-data; boundary=B".
    std::string contentType();
    // The whole body.
    core::Bytes body();

    // Strips CR, LF and '"' (for names and file names).
    static std::string sanitizeName(std::string_view name);
    // The proposed boundary, lengthened with random letters and digits until it
    // occurs in none of the texts.
    static std::string chooseBoundary(std::string proposed, const std::vector<std::string_view>& texts);

private:
    struct Item {
        bool raw = false;
        std::string headers;  // the part's header lines, each ending in CRLF
        core::Bytes data;
    };
    void settle();

    std::string proposed_;
    std::string boundary_;
    bool settled_ = false;
    bool leadingCrlf_ = false;
    std::vector<Item> items_;
};

}  // namespace net
