// NSString(Zubrik): the application's small text helpers.
//
// Every display text passes through ZBdisplayInEnglish; the XML-RPC layer
// escapes and unescapes with encodeXMLCharactersIn / decodeXMLCharactersIn; the
// directory client encodes query values with URLencodeStringEncoding; the rest
// serve the post translator, the thread page, the composers and the identity
// screens.
//
// All functions are free of shared state (apart from the process-wide
// display-in-English switch, which they only read) and may run on any thread.
// Lengths and cuts count characters (code points); nothing here splits one.
// Work grows linearly with the size of the text: removals that form new
// matches are done in one pass, and the one regular expression (the e-mail
// test) cannot backtrack far and runs under the regex engine's limits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace NSStringZubrik {

// ---- class operations ---------------------------------------------------------

// Nothing when `text` is not a text; otherwise the text with every occurrence of
// `piece` removed. Removal starts again from the left after each cut, so pieces
// that a cut forms ("aXxXb" without "x", ignoring case, gives "ab") go too.
// With `ignoreCase` characters compare by their case folding. An empty piece
// leaves the text unchanged.
std::optional<std::string> removeTagTagIgnoreCase(const core::Value& text, std::string_view piece,
                                                  bool ignoreCase);

// The text without control and format characters (general categories Cc and
// Cf: line breaks and tabs included); unchanged when it has none.
std::string stringByRemovingControlCharacters(std::string_view text);

// Percent-encodes a query value in the given charset (any name iconv knows;
// "UTF-8" is what the program uses). Every byte but the RFC 3986 unreserved
// characters (A-Z a-z 0-9 - . _ ~) becomes %XX in upper-case hexadecimal, "%"
// included: a value can never add a query parameter, a fragment or an escape
// of its own. A text the charset cannot hold, or an unknown charset, is encoded
// as UTF-8. A value that is not a text comes back as it is; an empty text stays
// empty.
core::Value URLencodeStringEncoding(const core::Value& value, std::string_view charset = "UTF-8");
// The same for a text.
std::string URLencodeText(std::string_view text, std::string_view charset = "UTF-8");

// The application's translation of an English text (the text is the key); the
// text itself while "display in English" is on or when there is no translation.
std::string ZBdisplayInEnglish(std::string_view english);

// An empty text for anything but a text; otherwise & < > " ' written as
// &amp; &lt; &gt; &quot; &apos;.
std::string encodeXMLCharactersIn(const core::Value& value);
// An empty text for anything but a text; otherwise, in this order, every
// &amp; &lt; &gt; &quot; &apos; and &nbsp; replaced by & < > " ' and a plain
// space. Each replacement runs over the result of the one before, and &amp;
// until none is left, so "&amp;lt;" ends as "<" and "x&amp;amp;y" as "x&y".
std::string decodeXMLCharactersIn(const core::Value& value);

// MD5 of the text's UTF-8 bytes up to a first NUL, as 32 lower-case hex digits.
std::string md5(std::string_view text);

// An empty text for anything but a text; otherwise the text with every leading
// and then every trailing whole occurrence of `piece` removed (" " strips all
// outer spaces, "<br />" strips outer "<br />" tags). An empty piece changes
// nothing.
std::string trimStringTrimed(const core::Value& value, std::string_view piece);

// A whole address escaped for use as a URL: characters that may not appear in
// one (spaces, quotes, angle brackets, non-ASCII, "%", ...) become %XX of their
// UTF-8 bytes; the RFC 3986 reserved and unreserved characters stay.
std::string urlEncodeValue(std::string_view text);

// The value when it is a non-empty text, else an empty text.
std::string getValidSring(const core::Value& value);

// The bytes read as UTF-8, else as ISO-2022-JP, else nothing.
std::optional<std::string> getStrFromData(std::string_view bytes);

// True when the whole text is an e-mail address: letters, digits and . _ % + -
// before the "@", a domain of letters, digits, dots and hyphens, and a
// top-level domain of two or more letters.
bool NSStringIsValidEmail(std::string_view text);

// ---- instance operations (the receiver is the first argument) ----------------

// A post's HTML made plain for the clipboard: "<br />" becomes a line feed;
// <i> </i> <b> </b> <u> </u> are dropped (letter case counts); every <span ...>
// and <font ...> opening tag (any ASCII letter case, each only up to its own
// ">", again after each removal) and their closing tags are dropped; then
// &amp; &lt; &gt; (any ASCII letter case) become & < >.
std::string replaceHtmlWithBBCode(std::string_view text);

// True when both texts are equal once lower-cased.
bool isEqualToStringCaseInsensitive(std::string_view text, std::string_view other);

// A forum address: "http://" in front unless the text starts with "http://" or
// "https://" (in any letter case), and "/" at the end unless it ends with one.
std::string getForumUrl(std::string_view text);

}  // namespace NSStringZubrik
