/*
 * Feeds an in-memory XML document to expat and passes its elements and text to a Handler. parse()
 * checks the size, creates a fresh expat parser, cleans the text and expands the caller's named
 * entities if asked, then feeds the result; expat calls the static callbacks of Impl, which
 * forward to the handler. The callbacks and abort() share Impl's stopped flag and error: the first
 * failure is recorded there, later events are dropped, and parse() reports it to the handler
 * before the expat parser is freed. Document type declarations pass only under the options and
 * limits set here.
 */
#include "xml/XmlParser.h"

// The billion-laughs limits are declared only when XML_DTD is defined; Debian's
// libexpat is built with it (checked at run time below).
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

static_assert(XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4),
              "expat 2.4 or newer is needed for the entity amplification limit");

#include <algorithm>
#include <cctype>

namespace xml {

// ---- small helpers ------------------------------------------------------------

const std::string* findAttribute(const Attributes& attributes, std::string_view name) noexcept {
    // The first match wins. The pointer aims into `attributes`; for the list given to startElement
    // it goes stale when the next element starts, since the parser refills that same list.
    for (const auto& a : attributes)
        if (a.first == name) return &a.second;
    return nullptr;
}

core::Error ParseError::toError() const {
    core::Value info = core::Value::dict();
    info.set("line", line);
    info.set("column", column);
    return core::Error(kErrorDomain, code,
                       message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")",
                       std::move(info));
}

// The defaults do nothing, so a handler overrides only the events it wants.
Handler::~Handler() = default;
void Handler::startElement(Parser&, std::string_view, const Attributes&) {}
void Handler::endElement(Parser&, std::string_view) {}
void Handler::characters(Parser&, std::string_view) {}
void Handler::parseError(Parser&, const ParseError&) {}

namespace {

// XML 1.0 allows no characters below 0x20 but tab, line feed and carriage return; expat would
// reject a document holding any other.
bool isDroppedControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length of the leading blanks and byte-order marks.
size_t leadingJunk(std::string_view t) {
    size_t i = 0;
    // Loops so that blanks and marks are skipped in whatever order they come: a newline, a
    // byte-order mark, then "<a>" gives 4. At the end of the text substr yields an empty view,
    // which matches nothing, and the loop ends.
    for (;;) {
        if (i < t.size() && (isBlank(static_cast<unsigned char>(t[i])) || isDroppedControl(static_cast<unsigned char>(t[i])))) {
            ++i;
        } else if (t.substr(i, 3) == "\xEF\xBB\xBF") {
            i += 3;
        } else {
            return i;
        }
    }
}

bool needsSanitizing(std::string_view t) {
    // Leading blanks matter because an XML declaration must stand at the very start of the
    // document.
    if (leadingJunk(t) != 0) return true;
    // Whole blocks are tested without an early exit so that the compiler can
    // vectorise the test (answers of several MB pass here).
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint8_t found = 0;
        for (size_t j = 0; j < 64; ++j) {
            const uint8_t c = p[i + j];
            // Uses & and not &&, as short-circuiting would bring back the branches the block test
            // avoids. One dropped control anywhere in the 64 bytes leaves `found` at 1.
            found |= static_cast<uint8_t>(static_cast<uint8_t>(c < 0x20) & static_cast<uint8_t>(c != '\t') &
                                          static_cast<uint8_t>(c != '\n') & static_cast<uint8_t>(c != '\r'));
        }
        if (found) return true;
    }
    // The remainder shorter than a block: of 150 bytes, two blocks cover 128 and this loop the
    // last 22.
    for (; i < n; ++i)
        if (isDroppedControl(p[i])) return true;
    return false;
}

// Whether libexpat was built with DTD support (and so with the amplification limit).
bool libraryHasDtd() {
    // A static initialiser, so the feature list is walked once per process and the answer kept.
    static const bool has = [] {
        for (const XML_Feature* f = XML_GetFeatureList(); f && f->feature != XML_FEATURE_END; ++f)
            if (f->feature == XML_FEATURE_DTD) return true;
        return false;
    }();
    return has;
}

}  // namespace

std::string sanitizeInput(std::string_view text) {
    text.remove_prefix(leadingJunk(text));
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!isDroppedControl(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

namespace {

bool isEntityNameChar(unsigned char c) {
    // Bytes from 0x80 up are accepted so that names written in UTF-8 beyond ASCII match whole.
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
}

// The numeric character references of `text`, one per UTF-8 sequence
// (invalid bytes become U+FFFD).
void appendCharacterReferences(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        // The lead byte gives the length. For C3 A9: (0x03 << 6) | 0x29 = 0xE9, written as
        // "&#233;". A sequence cut off by the end of the text fails the length tests, so its bytes
        // are replaced one at a time.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu), n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu),
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu),
            n = 4;
        }
        // Characters XML cannot carry become the replacement character.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        // Written as a reference, not as the raw character, so that a value holding "<" or "&"
        // stays text and cannot open markup.
        out += "&#";
        out += std::to_string(allowed ? cp : 0xFFFDu);
        out += ';';
        i += n;
    }
}

}  // namespace

std::string replaceNamedEntities(std::string_view text,
                                 const std::vector<std::pair<std::string, std::string>>& entities) {
    if (entities.empty() || text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    // Copies from `i` through the closing mark unchanged, as an ampersand is no entity in there.
    // Without a closing mark the rest of the text is copied and the main loop ends.
    auto copyThrough = [&](std::string_view close) {
        const size_t end = text.find(close, i);
        const size_t stop = end == std::string_view::npos ? text.size() : end + close.size();
        out.append(text.substr(i, stop - i));
        i = stop;
    };
    while (i < text.size()) {
        const char c = text[i];
        // An ordinary tag matches none of the three openings; its "<" is copied alone and scanning
        // goes on inside, so entities in attribute values are replaced too.
        if (c == '<') {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("<!--")) {
                copyThrough("-->");
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                copyThrough("]]>");
                continue;
            }
            if (rest.starts_with("<?")) {
                copyThrough("?>");
                continue;
            }
        } else if (c == '&') {
            // The bound lets a name have up to 64 characters. "#" is not a name character, so
            // "&#233;" stops at once with an empty name and is left as it is.
            size_t j = i + 1;
            while (j < text.size() && j - i <= 64 && isEntityNameChar(static_cast<unsigned char>(text[j]))) ++j;
            if (j < text.size() && text[j] == ';' && j > i + 1) {
                const std::string_view name = text.substr(i + 1, j - i - 1);
                const auto it = std::find_if(entities.begin(), entities.end(),
                                             [&](const auto& e) { return e.first == name; });
                // An unlisted name falls through: its "&" is copied and expat judges the entity
                // later.
                if (it != entities.end()) {
                    appendCharacterReferences(out, it->second);
                    // Continues behind the semicolon in the source, so a replacement is never
                    // scanned again and values cannot expand one another.
                    i = j + 1;
                    continue;
                }
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// ---- the parser -------------------------------------------------------------------

struct Parser::Impl {
    Parser& owner;
    Options options;
    Handler* handler = nullptr;
    XML_Parser xp = nullptr;
    // True from the start of parse() to its end, the handler's parseError included; refuses nested
    // calls.
    bool parsing = false;
    // Set by the first stop() and again once feeding is over; while it is set, callbacks drop
    // their events and abort() does nothing.
    bool stopped = false;
    bool aborted = false;
    size_t depth = 0;
    // Refilled for each element, which reuses the strings' storage; a handler that needs the
    // attributes later must copy them.
    Attributes attrs;
    std::optional<ParseError> error;

    Impl(Parser& o, Options opts) : owner(o), options(std::move(opts)) {}

    int64_t line() const { return xp ? static_cast<int64_t>(XML_GetCurrentLineNumber(xp)) : 0; }
    // Expat counts columns from 0 and lines from 1; adding 1 makes both start at 1. Without a live
    // parser both answer 0.
    int64_t column() const { return xp ? static_cast<int64_t>(XML_GetCurrentColumnNumber(xp)) + 1 : 0; }

    // Ends the parse from inside a callback with the parser's own error.
    void stop(int64_t code, std::string message) {
        // The first reason stands; a later one must not replace it.
        if (stopped) return;
        stopped = true;
        error = ParseError{code, line(), column(), std::move(message)};
        // XML_FALSE makes the stop final, not a pause. XML_Parse then reports a mere abort, which
        // is why the real reason is stored first.
        XML_StopParser(xp, XML_FALSE);
    }

    // ---- expat callbacks (expat may deliver a few more after a stop: drop them) ----

    static void onStart(void* ud, const XML_Char* name, const XML_Char** atts) {
        auto* self = static_cast<Impl*>(ud);
        if (self->stopped) return;
        // Counted before the handler is told: with maxDepth 2, a third nested element stops the
        // parse and is never announced.
        if (++self->depth > self->options.maxDepth) {
            self->stop(kTooDeep, "elements nested more than " + std::to_string(self->options.maxDepth) + " deep");
            return;
        }
        // Expat passes names and values in turn, ended by a null: {"id", "7", null} gives n = 1.
        size_t n = 0;
        while (atts[2 * n]) ++n;
        self->attrs.resize(n);
        for (size_t i = 0; i < n; ++i) {
            self->attrs[i].first.assign(atts[2 * i]);
            self->attrs[i].second.assign(atts[2 * i + 1]);
        }
        if (self->handler) self->handler->startElement(self->owner, name, self->attrs);
    }

    static void onEnd(void* ud, const XML_Char* name) {
        auto* self = static_cast<Impl*>(ud);
        if (self->stopped) return;
        if (self->handler) self->handler->endElement(self->owner, name);
        // Lowered after the handler ran, so depth() counts the closing element during endElement
        // just as it did during startElement.
        if (self->depth > 0) --self->depth;
    }

    static void onCharacters(void* ud, const XML_Char* s, int len) {
        auto* self = static_cast<Impl*>(ud);
        if (self->stopped || len <= 0) return;
        // The text is not null-terminated, hence the explicit length. Expat may split one run of
        // text over several calls, so handlers have to join the pieces.
        if (self->handler) self->handler->characters(self->owner, std::string_view(s, static_cast<size_t>(len)));
    }

    static void onDoctype(void* ud, const XML_Char* name, const XML_Char* sysid, const XML_Char* pubid,
                          int hasInternalSubset) {
        auto* self = static_cast<Impl*>(ud);
        if (!self->options.allowInternalSubset)
            self->stop(kDoctypeRefused, "document type declarations are not allowed");
        else if (!libraryHasDtd())  // no amplification limit to rely on
            self->stop(kDoctypeRefused, "document type declarations are not supported by this expat");
        else if (sysid || pubid)
            self->stop(kDoctypeRefused, "external document type definitions are not allowed");
    }

    static void onEntityDecl(void* ud, const XML_Char* name, int isParameterEntity, const XML_Char* value,
                             int valueLength, const XML_Char* base, const XML_Char* systemId,
                             const XML_Char* publicId, const XML_Char* notationName) {
        auto* self = static_cast<Impl*>(ud);
        // Internal general entities pass both tests; expat expands them under the amplification
        // limit.
        if (systemId || publicId || notationName)
            self->stop(kExternalEntity, std::string("external entity '") + name + "' is not allowed");
        else if (isParameterEntity)
            self->stop(kDoctypeRefused, std::string("parameter entity '") + name + "' is not allowed");
    }

    static int onExternalEntityRef(XML_Parser p, const XML_Char* context, const XML_Char* base,
                                   const XML_Char* systemId, const XML_Char* publicId) {
        auto* self = static_cast<Impl*>(XML_GetUserData(p));
        // stop() records the reason before the error status makes expat fail with a code of its
        // own.
        self->stop(kExternalEntity, "external entities are never read");
        return XML_STATUS_ERROR;
    }

    bool setUp() {
        // "UTF-8" overrides whatever encoding the document declares.
        xp = XML_ParserCreate("UTF-8");
        if (!xp) return false;
        XML_SetUserData(xp, this);
        XML_SetElementHandler(xp, &Impl::onStart, &Impl::onEnd);
        XML_SetCharacterDataHandler(xp, &Impl::onCharacters);
        XML_SetStartDoctypeDeclHandler(xp, &Impl::onDoctype);
        XML_SetEntityDeclHandler(xp, &Impl::onEntityDecl);
        XML_SetExternalEntityRefHandler(xp, &Impl::onExternalEntityRef);
        XML_SetParamEntityParsing(xp, XML_PARAM_ENTITY_PARSING_NEVER);
        // Without DTD support the limits are not set; onDoctype then refuses any declaration, so
        // no document-defined entities arise.
        if (libraryHasDtd()) {
            XML_SetBillionLaughsAttackProtectionMaximumAmplification(xp, options.maxAmplification);
            XML_SetBillionLaughsAttackProtectionActivationThreshold(
                xp, static_cast<unsigned long long>(options.amplificationThreshold));
        }
        return true;
    }

    void tearDown() {
        // Nulling the pointer makes a second call harmless, as when the destructor follows a
        // finished parse.
        if (xp) XML_ParserFree(xp);
        xp = nullptr;
    }

    void feed(std::string_view doc) {
        // Expat copies what it is given into a buffer of its own, and keeps line
        // and column counts over the bytes of every call but the final one (a third
        // of its time on long texts). So the first half of a long document goes in
        // pieces and the second half in the final call: the counting covers half of
        // the document, and the buffer (less than twice what one call brings)
        // stays below the document's size.
        constexpr size_t kPiece = 1u << 16;
        // Up to 131072 bytes go in one call. For 1,000,000 bytes head and tail are 500,000 each:
        // seven pieces of 65,536, one of 41,248, then the tail as the final call.
        const size_t tail = doc.size() <= 2 * kPiece ? doc.size() : doc.size() - doc.size() / 2;
        const size_t head = doc.size() - tail;
        size_t pos = 0;
        // Runs at least once, so that an empty document still gets its final call and expat
        // reports the missing root element.
        do {
            const size_t n = pos < head ? std::min(kPiece, head - pos) : doc.size() - pos;
            const bool last = pos + n == doc.size();
            if (XML_Parse(xp, doc.data() + pos, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
                XML_STATUS_OK) {
                // After stop() the error is already there and says more than expat's abort code.
                if (!error) {
                    const XML_Error code = XML_GetErrorCode(xp);
                    const char* text = XML_ErrorString(code);
                    error = ParseError{static_cast<int64_t>(code), line(), column(), text ? text : "XML error"};
                }
                return;
            }
            pos += n;
        } while (pos < doc.size());
    }
};

Parser::Parser(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}
// Impl has no destructor that frees the expat parser, so it is done here.
Parser::~Parser() { impl_->tearDown(); }

// The handler is borrowed, not owned: it must outlive any parse that uses it.
void Parser::setHandler(Handler* handler) noexcept { impl_->handler = handler; }
Handler* Parser::handler() const noexcept { return impl_->handler; }
const Options& Parser::options() const noexcept { return impl_->options; }

void Parser::abort() noexcept {
    Impl& d = *impl_;
    // Works only while events are being delivered; an error already recorded is kept.
    if (!d.parsing || d.stopped) return;
    d.aborted = true;
    d.stop(kAborted, "parsing aborted");
}

bool Parser::aborted() const noexcept { return impl_->aborted; }
const std::optional<ParseError>& Parser::lastError() const noexcept { return impl_->error; }
int64_t Parser::currentLine() const noexcept { return impl_->line(); }
int64_t Parser::currentColumn() const noexcept { return impl_->column(); }
size_t Parser::depth() const noexcept { return impl_->depth; }

core::Status Parser::parse(std::string_view document) {
    Impl& d = *impl_;
    // Returns before any state is reset, so the outer parse goes on undisturbed and the handler
    // hears nothing of it.
    if (d.parsing)
        return ParseError{kReentered, 0, 0, "parse called from inside a parse callback"}.toError();

    d.error.reset();
    d.stopped = false;
    d.aborted = false;
    d.depth = 0;
    d.parsing = true;

    // Declared out here because `document` is only a view and may point into it until feeding
    // ends.
    std::string cleaned;
    if (document.size() > d.options.maxInputSize) {
        d.error = ParseError{kTooLarge, 0, 0,
                             "document of " + std::to_string(document.size()) + " bytes is larger than the limit of " +
                                 std::to_string(d.options.maxInputSize)};
    } else if (!d.setUp()) {
        d.error = ParseError{kInternal, 0, 0, "cannot create the XML parser"};
    } else {
        if (d.options.sanitize && needsSanitizing(document)) {
            cleaned = sanitizeInput(document);
            document = cleaned;
        }
        std::string replaced;
        if (!d.options.namedEntities.empty() && document.find('&') != std::string_view::npos) {
            replaced = replaceNamedEntities(document, d.options.namedEntities);
            document = replaced;
        }
        d.feed(document);
    }

    // Closes the event phase before parseError runs, so abort() called there cannot alter the
    // outcome. The expat parser is freed only afterwards, so currentLine() and currentColumn()
    // still answer inside that callback.
    d.stopped = true;
    if (d.error && d.handler) d.handler->parseError(*this, *d.error);
    d.tearDown();
    d.parsing = false;
    if (d.error) return d.error->toError();
    return core::okStatus();
}

}  // namespace xml
