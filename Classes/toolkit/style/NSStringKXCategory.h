// NSString(KXCategory): white-space tests, markup stripping and URL query
// strings. (Opening a text as an address goes through the navigator.)
#pragma once

#include <string>
#include <string_view>

#include "core/Value.h"

namespace NSStringKXCategory {

// Yes when every character is white space or a line break (yes for "").
bool isWhitespace(std::string_view text);
// Yes when the text is empty or only spaces and tabs (a line break is content).
bool isEmptyOrWhitespace(std::string_view text);
// The text that markup shows: tags removed, the entities nbsp (a plain space),
// amp, quot, lt, gt, apos and numeric references decoded. Tolerant of broken
// markup: an unclosed "<" drops the rest of the text.
std::string stringByRemovingHTMLTags(std::string_view markup);
// A URL query ("a=1&b=x%20y;c=3") as a dictionary of texts: pieces separated
// by runs of "&" and ";", white space before a piece skipped; a piece counts
// only when it splits at "=" into exactly two parts that both percent-decode
// as UTF-8 (the one encoding the program uses); a later pair with the same
// key replaces the earlier.
core::Value queryDictionaryUsingEncoding(std::string_view query);
// Appends a dictionary's pairs as a query: "key=value" joined by "&", after
// "&" when the text already holds a "?", otherwise after "?" (an empty
// dictionary still appends the separator). Values other than texts use their
// description. In keys and values "?", "=", "&" and "#" are written %3F, %3D,
// %26 and %23, so no value can add a parameter or a fragment of its own.
std::string stringByAddingQueryDictionary(std::string_view text, const core::Value& dict);

}  // namespace NSStringKXCategory
