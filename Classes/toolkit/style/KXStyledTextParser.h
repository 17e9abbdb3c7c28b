// Reads styled-text markup (a small XHTML subset whose class names are style
// names of the global style sheet) into a chain of styled nodes.
//
// Markup needs no single root: it is wrapped in an element of the parser's
// own. Recognised tags (compared lower-cased): span, br, div, p, b, i, a and
// button (href), img (class, src, width, height), username, post and topic
// (id), em (email). Other tags make no node; their content flows into the
// enclosing element. The entities nbsp (a plain space), amp, quot, lt and gt
// are known; numeric references are decoded.
//
// Markup that is not well formed (or nests deeper than kMaxDepth elements)
// is not lost: the whole input is shown as plain text instead, with its tags
// removed and the known entities decoded.
//
// Plain text and simple markup (tags with a few quoted attributes, entity and
// character references) are read here without the XML reader, with the same
// result; anything else goes through the reader.
//
// One parser serves one parse. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

    // The named entities the markup may use, name to replacement text.
    static const std::vector<std::pair<std::string, std::string>>& namedEntities();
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
    bool parseSimpleMarkup(std::string_view markup);

    KXStyledNodePtr rootNode_;
    KXStyledElement* topElement_ = nullptr;
    KXStyledNode* lastNode_ = nullptr;
    std::string chars_;
    std::vector<KXStyledElement*> stack_;
    bool parseLineBreaks_ = false;
    bool parseURLs_ = false;
    bool fellBack_ = false;
};
