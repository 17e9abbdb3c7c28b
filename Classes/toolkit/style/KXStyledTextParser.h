// Reads styled-text markup (a small XHTML subset whose class names are style
// names of the global style sheet) into a chain of styled nodes.
//
// Markup needs no single root: it is wrapped in an element of the parser's
// own. Recognised tags (compared lower-cased): span, br, div, p, b, i, a and
// button (href), img (class, src, width, height), username, post and topic
// (id), em (email). An a without an address and an em without one make no
// node (HTML's name targets and emphasis are no links). Other tags make no
// node; their content flows into the enclosing element. HTML's named
// references are known ("nbsp" is read as a plain space); numeric
// references are decoded.
//
// Markup that is not well formed is read as a browser reads it rather than
// lost: elements left open are closed at the end, an end tag closes the
// elements opened inside its own and one that matches nothing open is
// dropped, HTML's void elements (br, img, hr, ...) need no slash, attribute
// values need no quotes, and a "&" or "<" that starts nothing is text. Only
// markup nested deeper than kMaxDepth elements is shown as plain text (its
// tags removed, its references decoded).
//
// Plain text and simple markup (tags with a few quoted attributes, entity and
// character references) are read here without the XML reader, with the same
// result; anything else goes through the reader.
//
// One parser serves one parse. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/style/KXStyledArena.h"
#include "toolkit/style/KXStyledNode.h"

class KXStyledTextParser {
public:
    // Elements nested deeper than this make the markup fall back to plain text,
    // which keeps the tree (and every walk over it) shallow.
    static constexpr size_t kMaxDepth = 256;

    KXStyledTextParser();
    ~KXStyledTextParser();
    KXStyledTextParser(const KXStyledTextParser&) = delete;
    KXStyledTextParser& operator=(const KXStyledTextParser&) = delete;

    // Split character data at newline characters into line-break nodes.
    bool parseLineBreaks() const { return parseLineBreaks_; }
    void setParseLineBreaks(bool on) { parseLineBreaks_ = on; }
    // Turn bare "http://" and "https://" addresses into link nodes.
    bool parseURLs() const { return parseURLs_; }
    void setParseURLs(bool on) { parseURLs_ = on; }

    void parseXHTML(std::string_view markup);
    // The whole string as character data, without markup.
    void parseText(std::string_view text);

    // The first top-level node; null when nothing was made.
    const KXStyledNodePtr& rootNode() const { return rootNode_; }
    void setRootNode(KXStyledNodePtr node);
    // Whether the last parseXHTML fell back to plain text.
    bool usedPlainTextFallback() const { return fellBack_; }
    // Whether the last parseXHTML read markup that was not well formed
    // through mendMarkup.
    bool usedMending() const { return mended_; }

    // Well-formed markup (no comments, sections or declarations left) with
    // what markup that is not well formed means when a browser reads it (see
    // above); nothing when it nests deeper than kMaxDepth elements.
    static std::optional<std::string> mendMarkup(std::string_view markup);
    // The text of markup with its tags removed and references decoded (a
    // stray "&" stays as it is).
    static std::string plainTextOfMarkup(std::string_view markup);

    struct Handler;

private:
    friend struct Handler;
    void addNode(KXStyledNodePtr node);
    void pushNode(std::shared_ptr<KXStyledElement> element);
    void popNode();
    void flushCharacters();
    void splitURLs(std::string_view text);
    void startElement(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes);
    void endElement(std::string_view name);
    enum class SimpleReading { Read, LeftToReader, NotWellFormed };
    SimpleReading parseSimpleMarkup(std::string_view markup);
    // Reads well-formed markup; false, with nothing added, for markup that
    // is not.
    bool readWellFormed(std::string_view markup);

    // The nodes of a parse are carved from one arena (a text of 100 000
    // smilies makes 200 000 of them), which the last of them lets go.
    template <class T, class... Args>
    std::shared_ptr<T> make(Args&&... args) {
        if (!arena_) arena_ = KXStyledArena::create();
        return std::allocate_shared<T>(KXStyledArenaAllocator<T>(arena_), std::forward<Args>(args)...);
    }

    KXStyledArena* arena_ = nullptr;
    KXStyledNodePtr rootNode_;
    KXStyledElement* topElement_ = nullptr;
    KXStyledNode* lastNode_ = nullptr;
    std::string chars_;
    std::vector<KXStyledElement*> stack_;
    // For each element open in the markup (known or not): whether its start
    // pushed a node, which its end then pops.
    std::vector<bool> madeNode_;
    // The last picture read with an address: the next one at the same
    // address takes what it found.
    std::shared_ptr<KXStyledImageNode> lastImage_;
    bool parseLineBreaks_ = false;
    bool parseURLs_ = false;
    bool fellBack_ = false;
    bool mended_ = false;
};
