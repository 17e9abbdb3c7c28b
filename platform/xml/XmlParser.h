// Event-driven XML parser (expat underneath, hardened for outside input).
//
//   class Printer : public xml::Handler {
//       void startElement(xml::Parser&, std::string_view name, const xml::Attributes& a) override;
//       void characters(xml::Parser&, std::string_view text) override;  // may come in pieces
//   };
//   Printer p;
//   xml::Parser parser;
//   parser.setHandler(&p);
//   core::Status st = parser.parse(bytes);   // st.error(): domain "xml", code, message
//
// Behaviour:
// - Events go to the CURRENT handler. A handler may call setHandler() from inside a
//   callback to pass the following events to another handler (a nested decoder takes
//   over at an element start and hands back at its end); the event being delivered is
//   not repeated. A null handler drops events.
// - Character data may arrive in several consecutive characters() calls for one run of
//   text (at entity and character references, line ends, CDATA sections and internal
//   buffer edges); join them. Comments and processing instructions give no events.
// - Names are reported exactly as written, prefix included (no namespace processing).
//   Attributes come in document order.
// - The bytes are always read as UTF-8, whatever the XML declaration says (the
//   transport has transcoded them already). By default the input is first cleaned with
//   sanitizeInput(); line and column numbers then refer to the cleaned text.
// - Safety: a document type declaration fails the parse (kDoctypeRefused), so entity
//   expansion attacks never start. Only with Options::allowInternalSubset may a
//   DOCTYPE carry an internal subset, and even then it may name no external subset,
//   declare no external entity, and entity expansion is capped (expat's amplification
//   limit). External entities are never read. Nesting deeper than maxDepth and input
//   longer than maxInputSize fail.
// - abort() from a callback stops the parse: no more events; parse() returns kAborted.
// - Every failure (also abort) is reported once to the current handler's parseError()
//   and returned by parse().
// - One Parser runs one parse at a time, on the thread that calls parse(); it can be
//   used again for another document afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Error.h"

namespace xml {

inline constexpr const char* kErrorDomain = "xml";

// Error codes. 1..99 are expat's own (XML_Error numbers: 2 syntax error, 3 no element
// found, 4 invalid token, 5 unclosed token, 7 mismatched tag, 11 undefined entity,
// 43 amplification limit, ...); the parser's own start at 1000.
enum ErrorCode : int64_t {
    kDoctypeRefused = 1000,   // a DOCTYPE where none is allowed, or an external subset
    kExternalEntity = 1001,   // an external (SYSTEM/PUBLIC) entity declared or referenced
    kTooDeep = 1002,          // more nested elements than Options::maxDepth
    kTooLarge = 1003,         // input longer than Options::maxInputSize
    kAborted = 1004,          // a handler called abort()
    kReentered = 1005,        // parse() called from inside one of its own callbacks
    kInternal = 1006,         // expat could not start (out of memory)
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The value of the first attribute of that exact name, or null.
const std::string* findAttribute(const Attributes& attributes, std::string_view name) noexcept;

// A failed parse: where and why. line is 1-based; column is 1-based, in bytes.
struct ParseError {
    int64_t code = 0;
    int64_t line = 0;
    int64_t column = 0;
    std::string message;

    // As an error value: domain kErrorDomain, the same code, the message followed by
    // " (line L, column C)", userInfo {"line": L, "column": C}.
    core::Error toError() const;
};

class Parser;

// The receiver of parse events. Every callback has an empty default.
class Handler {
public:
    virtual ~Handler();
    virtual void startElement(Parser& parser, std::string_view name, const Attributes& attributes);
    virtual void endElement(Parser& parser, std::string_view name);
    virtual void characters(Parser& parser, std::string_view text);
    virtual void parseError(Parser& parser, const ParseError& error);
};

struct Options {
    // Allow a DOCTYPE with an internal subset (entity declarations), for the
    // program's own markup wrapper only; never for documents from outside.
    bool allowInternalSubset = false;
    // Elements nested deeper than this fail the parse.
    size_t maxDepth = 256;
    // Inputs longer than this (before cleaning) fail the parse.
    size_t maxInputSize = 64u * 1024 * 1024;
    // Clean the input with sanitizeInput() before parsing.
    bool sanitize = true;
    // Entity expansion cap (only matters with an internal subset): once the
    // expanded output passes amplificationThreshold bytes, it may be at most
    // maxAmplification times the input.
    float maxAmplification = 100.0f;
    uint64_t amplificationThreshold = 1024 * 1024;
    // Named entities the caller defines, name to replacement text, for markup
    // that uses a few HTML names ("nbsp") without a document type declaration.
    // A reference "&name;" to one of them, in text or in an attribute value,
    // stands for its replacement as plain characters (never as markup);
    // references in comments, CDATA sections and processing instructions are
    // left alone. Any other undeclared name still fails the parse. Positions of
    // errors count the document after these references were replaced.
    std::vector<std::pair<std::string, std::string>> namedEntities;
};

class Parser {
public:
    explicit Parser(Options options = {});
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The receiver of the next events (may be changed from inside a callback).
    void setHandler(Handler* handler) noexcept;
    Handler* handler() const noexcept;

    const Options& options() const noexcept;

    // Parses a whole document. ok() when it was well formed and no limit was hit.
    core::Status parse(std::string_view document);

    // From inside a callback: stop the parse now.
    void abort() noexcept;
    bool aborted() const noexcept;

    // The failure of the last parse, if it failed.
    const std::optional<ParseError>& lastError() const noexcept;

    // While parsing: the position of the current event (1-based line and column).
    int64_t currentLine() const noexcept;
    int64_t currentColumn() const noexcept;
    // While parsing: how many elements are open (1 inside the root element).
    size_t depth() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Replaces each reference "&name;" to one of `entities` (outside comments,
// CDATA sections and processing instructions) by numeric character
// references of its replacement text. Other text is copied unchanged.
std::string replaceNamedEntities(std::string_view text,
                                 const std::vector<std::pair<std::string, std::string>>& entities);

// Makes outside text palatable to the parser: drops leading white space and UTF-8
// byte-order marks (in any mix), and drops every C0 control character except TAB,
// LF and CR (expat refuses them). Other bytes are kept as they are.
std::string sanitizeInput(std::string_view text);

}  // namespace xml
