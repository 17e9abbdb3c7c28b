// The smiley tables of the post translator, one per forum system, and the
// substitution of smiley codes by inline images.
//
// A row is a code as it stands in post markup (with "<" and ">" already
// written as "&lt;" and "&gt;") and the image element that replaces it, which
// names an image resource of the application ("bundle://<file>"). A table is
// the forum system's own rows, then the extended set, then the portal set, so
// the system's own rows are tried first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ZBForumSystem { VBulletin, IPBoard, PhpBB, OldSMF, SMF, XenForo, MyBB };

struct ZBSmileyRow {
    std::string Key;  // the code
    std::string img;  // the image element
};

using ZBSmileyTable = std::vector<ZBSmileyRow>;

namespace ZBSmileyTables {

// The table of a forum system (built once; read-only afterwards).
const ZBSmileyTable& tableForSystem(ZBForumSystem system);
// The image element of an image file: <img src="bundle://FILE"/>.
std::string imageElement(std::string_view fileName);
// Builds a table from (code, file) rows. A row whose image element contains a
// code of the table (its own or another's) is left out and its code listed in
// `refused` when given: its image could be read as a smiley again.
ZBSmileyTable buildTable(const std::vector<std::pair<std::string, std::string>>& rows,
                         std::vector<std::string>* refused = nullptr);

// The forum system named on the command line and in fixtures: "vbulletin",
// "ipboard", "phpbb", "oldsmf", "smf", "xenforo", "mybb" (letter case does not
// matter). False for another name.
bool systemFromName(std::string_view name, ZBForumSystem& system);
const char* systemName(ZBForumSystem system);

// Replaces smiley codes in markup, row by row in table order: each row's code
// (matched literally, letter case counting) is replaced occurrence by
// occurrence from the left; when an occurrence lies in the text of the last
// link of the markup ("</a>" follows it and "<a" does not), it and every later
// occurrence of that code stay. Codes are replaced in text content only: never
// inside a tag, an entity or the address of an image, link or video tag.
std::string substitute(std::string_view markup, const ZBSmileyTable& table);

}  // namespace ZBSmileyTables
