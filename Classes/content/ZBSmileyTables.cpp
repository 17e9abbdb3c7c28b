/*
 * Holds the smiley rows of the forum systems, builds them once into lookup tables and swaps the
 * codes found in post markup for image elements. Row lists are joined per system, filtered by
 * buildTable and cached by tableForSystem; substitute then takes such a table and a text. Row
 * order carries meaning throughout: an earlier row claims its bytes first, so a code that begins
 * with another code has to stand before it to be found whole. Matching runs against the unchanged
 * input, and the output is put together in a single pass at the end.
 */
#include "content/ZBSmileyTables.h"

#include <algorithm>
#include <array>
#include <optional>

#include "content/MarkupText.h"
#include "core/Text.h"

namespace {

using SmileyRows = std::vector<std::pair<std::string, std::string>>;

// Long codes stand before the short ones they begin with: ":popcorn:" and ":peace:" have to come
// before ":p", which would otherwise take their first two bytes and leave the rest as plain text.
const SmileyRows kSmileyVB = {
    {":banghead:", "VB_banghead.gif"}, {":screwy:", "VB_screwy.gif"},     {":laugh:", "VB_biggrin_upper.gif"},
    {":thumbdown:", "VB_thumb_down.gif"}, {":popcorn:", "VB_popcorn.gif"}, {":facepalm:", "VB_facepalm.gif"},
    {":confused:", "VB_confused.gif"}, {":thumbup:", "VB_thumbup.gif"},   {":rolleyes:", "VB_rolleyes.gif"},
    {":peace:", "VB_peace.gif"},       {":cool:", "VB_cool.gif"},         {":what:", "VB_what.gif"},
    {":beer:", "VB_embeer.gif"},       {":sly:", "VB_sly.gif"},           {":eek:", "VB_eek.gif"},
    {":mad:", "VB_mad.gif"},           {";)", "VB_wink.gif"},             {":p", "VB_tongue.gif"},
    {":o", "VB_redface.gif"},          {":)", "VB_smile.gif"},            {":(", "VB_frown.gif"},
    {":D", "VB_biggrin.gif"}};

// Codes are compared with escaped markup, so the face typed as "<_<" is listed as "&lt;_&lt;"; a
// row with the bare characters would not match it.
const SmileyRows kSmileyIP = {
    {":mellow:", "IPB_mellow.gif"}, {":huh:", "IPB_huh.gif"},       {"^_^", "IPB_happy.gif"},
    {":o", "IPB_ohmy.gif"},         {":ph34r:", "IPB_ph34r.gif"},   {";)", "IPB_wink.gif"},
    {":P", "IPB_tongue.gif"},       {":lol:", "IPB_laugh.gif"},     {":D", "IPB_biggrin.gif"},
    {"B)", "IPB_cool.gif"},         {":rolleyes:", "IPB_rolleyes.gif"}, {"-_-", "IPB_sleep.gif"},
    {"&lt;_&lt;", "IPB_dry.gif"},   {":)", "IPB_smile.gif"},        {":wub:", "IPB_wub.gif"},
    {":angry:", "IPB_angry.gif"},   {":(", "IPB_sad.gif"},          {":unsure:", "IPB_unsure.gif"},
    {":wacko:", "IPB_wacko.gif"},   {":blink:", "IPB_blink.gif"}};

const SmileyRows kSmileyPB = {
    {":oops:", "PB_icon_redface.gif"},   {":D", "PB_icon_e_biggrin.gif"},   {":-D", "PB_icon_e_biggrin.gif"},
    {":grin:", "PB_icon_e_biggrin.gif"}, {":)", "PB_icon_e_smile.gif"},     {":-)", "PB_icon_e_smile.gif"},
    {":smile:", "PB_icon_e_smile.gif"},  {";)", "PB_icon_e_wink.gif"},      {";-)", "PB_icon_e_wink.gif"},
    {":wink:", "PB_icon_e_wink.gif"},    {":(", "PB_icon_e_sad.gif"},       {":-(", "PB_icon_e_sad.gif"},
    {":sad:", "PB_icon_e_sad.gif"},      {":o", "PB_icon_e_surprised.gif"}, {":-o", "PB_icon_e_surprised.gif"},
    {":eek:", "PB_icon_e_surprised.gif"}, {":shock:", "PB_icon_eek.gif"},   {":?:", "PB_icon_question.gif"},
    {":???:", "PB_icon_e_confused.gif"}, {":?", "PB_icon_e_confused.gif"},  {":-?", "PB_icon_e_confused.gif"},
    {"8-)", "PB_icon_cool.gif"},         {":cool:", "PB_icon_cool.gif"},    {":lol:", "PB_icon_lol.gif"},
    {":x", "PB_icon_mad.gif"},           {":-x", "PB_icon_mad.gif"},        {":mad:", "PB_icon_mad.gif"},
    {":P", "PB_icon_razz.gif"},          {":-P", "PB_icon_razz.gif"},       {":razz:", "PB_icon_razz.gif"},
    {":cry:", "PB_icon_cry.gif"},        {":evil:", "PB_icon_evil.gif"},    {":twisted:", "PB_icon_twisted.gif"},
    {":roll:", "PB_icon_rolleyes.gif"},  {":!:", "PB_icon_exclaim.gif"},    {":idea:", "PB_icon_idea.gif"},
    {":arrow:", "PB_icon_arrow.gif"},    {":|", "PB_icon_neutral.gif"},     {":-|", "PB_icon_neutral.gif"},
    {":mrgreen:", "PB_icon_mrgreen.gif"}, {":geek:", "PB_icon_e_geek.gif"}, {":ugeek:", "PB_icon_e_ugeek.gif"}};

// The old SMF rows; SMF's own table repeats them with another file prefix.
const std::vector<std::pair<std::string, std::string>> kSmileySMFCommon = {
    {":)", "smiley.gif"},     {";)", "wink.gif"},        {":D", "cheesy.gif"},      {";D", "grin.gif"},
    {"&gt;:(", "angry.gif"},  {":(", "sad.gif"},         {":o", "shocked.gif"},     {"8)", "cool.gif"},
    {"???", "huh.gif"},       {"::)", "rolleyes.gif"},   {":P", "tongue.gif"},      {":-[", "embarrassed.gif"},
    {":-X", "lipsrsealed.gif"}, {":-\\", "undecided.gif"}, {":-*", "kiss.gif"},     {":'(", "cry.gif"},
    {"&gt;:D", "evil.gif"},   {"^_^", "azn.gif"},        {"O0", "afro.gif"}};

// Letter case counts in matching, which is why "o_O", "O_o", "O.o" and "o.O" each need a row.
// ":oops:" stands before its prefix ":o".
const SmileyRows kSmileyXF = {
    {":)", "XF_smile.png"},      {":-)", "XF_smile.png"},    {"(:", "XF_smile.png"},     {";)", "XF_wink.png"},
    {":(", "XF_frown.png"},      {":mad:", "XF_mad.png"},    {"&gt;:(", "XF_mad.png"},   {":@", "XF_mad.png"},
    {":confused:", "XF_confused.png"}, {"o_O", "XF_confused.png"}, {"O_o", "XF_confused.png"},
    {"O.o", "XF_confused.png"},  {"o.O", "XF_confused.png"}, {":cool:", "XF_cool.png"},  {"8-)", "XF_cool.png"},
    {":p", "XF_tongue.png"},     {":P", "XF_tongue.png"},    {":D", "XF_biggrin.png"},   {":eek:", "XF_eek.png"},
    {":oops:", "XF_redface.png"}, {":o", "XF_eek.png"},      {":rolleyes:", "XF_rolleyes.png"}};

// Codes repeated in the extended or portal set, such as ":rolleyes:" or ":angel:", show the image
// given here, because these rows are tried first.
const SmileyRows kSmileyMB = {
    {":)", "MB_smile.gif"},        {";)", "MB_wink.gif"},           {":cool:", "MB_cool.gif"},
    {":dodgy:", "MB_dodgy.gif"},   {":D", "MB_biggrin.gif"},        {":P", "MB_tongue.gif"},
    {":rolleyes:", "MB_rolleyes.gif"}, {":shy:", "MB_shy.gif"},     {":(", "MB_sad.gif"},
    {":at:", "MB_at.gif"},         {":angel:", "MB_angel.gif"},     {":@", "MB_angry.gif"},
    {":blush:", "MB_blush.gif"},   {":sleepy:", "MB_sleepy.gif"},   {":s", "MB_confused.gif"},
    {":exclamation:", "MB_exclamation.gif"}, {":heart:", "MB_heart.gif"}, {":huh:", "MB_huh.gif"},
    {":idea:", "MB_lightbulb.gif"}, {":-/", "MB_undecided.gif"}};

// Added after the rows of each forum system, so an entry here takes effect where the system's own
// rows have left the text alone. ":beer:" therefore shows the VB image in a VBulletin table and
// this one in a MyBB table.
const SmileyRows kSmileyExtended = {
    {":dustin:", "Pirate_dustin.gif"},     {":pinky:", "Pirate_chihuahua.gif"},   {":ogre:", "Pirate_ogre.gif"},
    {":laughing:", "Pirate_laughing.gif"}, {":smokin:", "Pirate_smokin.gif"},     {":mad3:", "Pirate_pissed.gif"},
    {":mr-t:", "Pirate_mr-t.gif"},         {":homer:", "Pirate_homersimpson.gif"}, {":barf:", "Pirate_puke.gif"},
    {":grinpimp:", "Pirate_grinpimp.gif"}, {":shaking:", "Pirate_shaking.gif"},   {":flipoff2:", "Pirate_thefinger.gif"},
    {":evil:", "Pirate_devil.gif"},        {":bawling:", "Pirate_bawling.gif"},   {":stirthepot:", "Pirate_stirthepot.gif"},
    {":tank:", "Pirate_team-tank.gif"},    {":spam:", "Pirate_spam.gif"},         {":shocked:", "Pirate_shocked.gif"},
    {":lmao:", "Pirate_laughing2.gif"},    {":hot:", "Pirate_hot.gif"},           {":cool2:", "Pirate_glasses.gif"},
    {":garfield:", "Pirate_garfield.gif"}, {":cookie:", "Pirate_cookiemonster.gif"}, {":bert:", "Pirate_bert.gif"},
    {":roxy:", "Pirate_roxy.gif"},         {":goofball:", "Pirate_eyemouth.gif"}, {":mad2:", "Pirate_scary.gif"},
    {":emb4:", "Pirate_redface.gif"},      {":emb3:", "Pirate_blush2.gif"},       {":emb2:", "Pirate_emb.gif"},
    {":emb:", "Pirate_shy.gif"},           {":crybaby:", "Pirate_maggie.gif"},    {":bounce2:", "Pirate_bounce.gif"},
    {":flipoff:", "Pirate_flipoff.gif"},   {":bounce:", "Pirate_bounce2.gif"},    {":nuke:", "Pirate_nuke.gif"},
    {":crybaby2:", "Pirate_crybaby2.gif"}, {":idea:", "Pirate_idea.gif"},         {":rainbow:", "Pirate_rainbow.gif"},
    {":angel:", "Pirate_innocent.gif"},    {":rasta:", "Pirate_rasta.gif"},       {":jeep:", "Pirate_jeep2.gif"},
    {":fj:", "Pirate_fj.gif"},             {":clown:", "Pirate_clown.gif"},       {":girly:", "Pirate_girly.gif"},
    {":jeep3:", "Pirate_cruiser1.gif"},    {":bender:", "Pirate_bender.gif"},     {":cow:", "Pirate_csmile.gif"},
    {":beret:", "Pirate_beret.gif"},       {":blender:", "Pirate_blender.gif"},   {":jester:", "Pirate_jester.gif"},
    {":clown2:", "Pirate_blush.gif"},      {":ghost:", "Pirate_ghost.gif"},       {":jeep2:", "Pirate_cruiser2.gif"},
    {":question:", "Pirate_question.gif"}, {":skull:", "Pirate_skull.gif"},       {":massey:", "Pirate_massey.gif"},
    {":zzz:", "Pirate_sleep.gif"},         {":trooper:", "Pirate_trooper.gif"},   {":usa:", "Pirate_usa.gif"},
    {":vader:", "Pirate_vader.gif"},       {":vader2:", "Pirate_vader1.gif"},     {":beer:", "Pirate_beer.gif"},
    {":lance:", "Pirate_lance.gif"}};

// Last in each table. A code that the extended set also has, such as ":evil:" or ":idea:", is
// claimed there before these rows are tried.
const SmileyRows kSmileyPortal = {
    {":sad:", "Kunena_sad.png"},         {":cry:", "Kunena_sad.png"},         {":cheer:", "Kunena_cheerful.png"},
    {":wink:", "Kunena_wink.png"},       {":razz:", "Kunena_tongue.png"},     {":angry:", "Kunena_angry.png"},
    {":mad:", "Kunena_angry.png"},       {":unsure:", "Kunena_unsure.png"},   {":eek:", "Kunena_shocked.png"},
    {":ohmy:", "Kunena_shocked.png"},    {":huh:", "Kunena_wassat.png"},      {":dry:", "Kunena_ermm.png"},
    {":ermm:", "Kunena_ermm.png"},       {":lol:", "Kunena_grin.png"},        {":sick:", "Kunena_sick.png"},
    {":silly:", "Kunena_silly.png"},     {":y32b4:", "Kunena_silly.png"},     {":blink:", "Kunena_blink.png"},
    {":blush:", "Kunena_blush.png"},     {":oops:", "Kunena_blush.png"},      {":kiss:", "Kunena_kissing.png"},
    {":rolleyes:", "Kunena_blink.png"},  {":roll:", "Kunena_blink.png"},      {":woohoo:", "Kunena_w00t.png"},
    {":side:", "Kunena_sideways.png"},   {":evil:", "Kunena_devil.png"},      {":twisted:", "Kunena_devil.png"},
    {":whistle:", "Kunena_whistling.png"}, {":pinch:", "Kunena_pinch.png"},   {":grin:", "Kunena_laughing.png"},
    {":laugh:", "Kunena_laughing.png"},  {":neutral:", "Kunena_neutral.png"}, {":mrgreen:", "Kunena_mrgreen.png"},
    {":?:", "Kunena_question.png"},      {":!:", "Kunena_exclamation.png"},   {":arrow:", "Kunena_arrow.png"},
    {":idea:", "Kunena_idea.png"}};

// Joins the prefix to each shared file name, keeping the row order: with "SMF1_" the code ":)"
// gets "SMF1_smiley.gif".
SmileyRows smfRows(const char* prefix) {
    SmileyRows rows;
    for (const auto& [code, file] : kSmileySMFCommon) rows.emplace_back(code, std::string(prefix) + file);
    return rows;
}

// Puts a table's rows together in the order in which they will be tried. Duplicate codes are kept,
// since the earlier row takes the occurrences and the later one finds nothing free.
SmileyRows smileyRowsFor(ZBForumSystem system) {
    SmileyRows rows;
    switch (system) {
        case ZBForumSystem::VBulletin: rows = kSmileyVB; break;
        case ZBForumSystem::IPBoard: rows = kSmileyIP; break;
        case ZBForumSystem::PhpBB: rows = kSmileyPB; break;
        case ZBForumSystem::OldSMF: rows = smfRows("SMF1_"); break;
        case ZBForumSystem::SMF: {
            // ":))" has to come before the shared rows: after ":)" it would turn into a smile
            // followed by a stray ")".
            rows.emplace_back(":))", "SMF2_laugh.gif");
            const SmileyRows common = smfRows("SMF2_");
            rows.insert(rows.end(), common.begin(), common.end());
            rows.emplace_back("C:-)", "SMF2_police.gif");
            rows.emplace_back("O:-)", "SMF2_angel.gif");
            break;
        }
        case ZBForumSystem::XenForo: rows = kSmileyXF; break;
        case ZBForumSystem::MyBB: rows = kSmileyMB; break;
    }
    // The shared sets go last for all systems, so that they cannot override a system's own image
    // for the same code.
    rows.insert(rows.end(), kSmileyExtended.begin(), kSmileyExtended.end());
    rows.insert(rows.end(), kSmileyPortal.begin(), kSmileyPortal.end());
    return rows;
}

// Ties an enum value to its text name. The list serves name lookup in both directions and also
// tells tableForSystem which tables to build.
struct SystemNameEntry {
    ZBForumSystem system;
    const char* name;
};
// A new forum system needs an entry here and a larger array size, here and in tableForSystem;
// without an entry its table would stay empty.
constexpr std::array<SystemNameEntry, 7> kSmileySystemNames = {{{ZBForumSystem::VBulletin, "vbulletin"},
                                                                {ZBForumSystem::IPBoard, "ipboard"},
                                                                {ZBForumSystem::PhpBB, "phpbb"},
                                                                {ZBForumSystem::OldSMF, "oldsmf"},
                                                                {ZBForumSystem::SMF, "smf"},
                                                                {ZBForumSystem::XenForo, "xenforo"},
                                                                {ZBForumSystem::MyBB, "mybb"}}};

}  // namespace

namespace ZBSmileyTables {

// The file name is inserted as it stands, so it must not contain a quote or other markup
// characters.
std::string imageElement(std::string_view fileName) {
    return "<img src=\"bundle://" + std::string(fileName) + "\"/>";
}

// Compares each image element with all codes of the list, so the work grows with the square of the
// row count; tableForSystem pays for it once. Surviving rows keep their order.
ZBSmileyTable buildTable(const std::vector<std::pair<std::string, std::string>>& rows, std::vector<std::string>* refused) {
    ZBSmileyTable table;
    table.reserve(rows.size());
    for (const auto& [code, file] : rows) {
        const std::string img = imageElement(file);
        const bool loops = std::any_of(rows.begin(), rows.end(), [&](const auto& other) {
            return !other.first.empty() && img.find(other.first) != std::string::npos;
        });
        if (code.empty() || loops) {
            if (refused) refused->push_back(code);
            continue;
        }
        table.push_back({code, img});
    }
    return table;
}

// The tables are built together on the first call, and the language guarantees that concurrent
// first calls wait for that one build. The row lists above are constructed at program start, so
// the first call has to come after that.
const ZBSmileyTable& tableForSystem(ZBForumSystem system) {
    static const std::array<ZBSmileyTable, 7> tables = [] {
        std::array<ZBSmileyTable, 7> t;
        // The enum value is the array index, which relies on the enumerators counting up from 0
        // without gaps.
        for (const auto& entry : kSmileySystemNames)
            t[static_cast<size_t>(entry.system)] = buildTable(smileyRowsFor(entry.system));
        return t;
    }();
    return tables[static_cast<size_t>(system)];
}

// On a name that is not listed, the caller's system variable keeps its old value.
bool systemFromName(std::string_view name, ZBForumSystem& system) {
    const std::string lower = core::text::lowercase(name);
    for (const auto& entry : kSmileySystemNames) {
        if (lower == entry.name) {
            system = entry.system;
            return true;
        }
    }
    return false;
}

const char* systemName(ZBForumSystem system) {
    for (const auto& entry : kSmileySystemNames)
        if (entry.system == system) return entry.name;
    // Reached just for a value outside the enum's list; callers get a usable name instead of null.
    return "vbulletin";
}

std::string substitute(std::string_view text, const ZBSmileyTable& table) {
    // Replacing a code turns its text into a tag, and codes are never matched
    // across or inside tags; so the rows can all be matched against the
    // original text, each row skipping what earlier rows took, and the
    // replacements made in one go at the end. Inserted image elements hold
    // no "<a" or "</a>", so the last link stays where it is.
    auto bigram = [](char a, char b) {
        // Packs two bytes into one number, so ":)" becomes 0x3A29. The casts to unsigned char keep
        // bytes from 0x80 up from being sign-extended into a wrong key.
        return static_cast<size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
    };
    // Where each two-byte start of a code stands in the text.
    std::vector<size_t> starts;  // the distinct two-byte starts, sorted
    std::array<bool, 256> firstBytes{};
    for (const auto& row : table) {
        // Codes under two bytes have no two-byte start and are not substituted. The row loop below
        // skips them by the same test, and the two have to agree.
        if (row.Key.size() < 2) continue;
        starts.push_back(bigram(row.Key[0], row.Key[1]));
        firstBytes[static_cast<unsigned char>(row.Key[0])] = true;
    }
    // Sorting is needed both for unique, which drops just adjacent repeats, and for the binary
    // search in slotOf. Codes with the same start, such as ":p" and ":popcorn:", then share one
    // slot.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    auto slotOf = [&starts](size_t b) -> long {
        auto it = std::lower_bound(starts.begin(), starts.end(), b);
        return (it != starts.end() && *it == b) ? it - starts.begin() : -1;
    };
    // One list of text offsets per slot. The left-to-right scan fills each in ascending order,
    // which the row loop relies on.
    std::vector<std::vector<size_t>> positions(starts.size());
    // Written as i + 1 < size so that an empty text does not wrap round below zero.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // A cheap test that passes over bytes no code starts with before the binary search is
        // tried.
        if (!firstBytes[static_cast<unsigned char>(text[i])]) continue;
        const long s = slotOf(bigram(text[i], text[i + 1]));
        if (s >= 0) positions[static_cast<size_t>(s)].push_back(i);
    }
    // Stays empty until a code really matches, so a text without smileys costs no more than the
    // scan. takenBytes is sized at the same moment and must not be read earlier.
    std::optional<zbmarkup::TextRegions> regions;
    const size_t lastOpen = zbmarkup::ciFindLast(text, "<a");
    const size_t lastClose = zbmarkup::ciFindLast(text, "</a>");
    // Bytes already taken by the codes of earlier rows, and the replacements.
    std::vector<bool> takenBytes;
    // Offsets refer to the original text, with end excluded. The image pointer refers to the
    // caller's table, which must stay unchanged during the call.
    struct Taken {
        size_t begin, end;
        const std::string* img;
    };
    std::vector<Taken> taken;
    auto overlapsTaken = [&takenBytes](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
            if (takenBytes[i]) return true;
        return false;
    };
    for (const auto& row : table) {
        const std::string& code = row.Key;
        if (code.size() < 2) continue;
        // The lookup cannot miss here: each code of two or more bytes put its start into the list
        // above, so slotOf does not return -1.
        const auto& candidates = positions[static_cast<size_t>(slotOf(bigram(code[0], code[1])))];
        size_t rowEnd = 0;  // occurrences of one row do not overlap
        for (size_t at : candidates) {
            // With the code "^_^" in "^_^_^", the match at 0 sets rowEnd to 3 and the candidate at
            // 2 is dropped. Near the end of the text compare sees a shorter piece, which is simply
            // unequal.
            if (at < rowEnd || text.compare(at, code.size(), code) != 0) continue;
            const size_t end = at + code.size();
            if (!regions) {
                regions.emplace(text, zbmarkup::addressSpans(text));
                takenBytes.assign(text.size(), false);
            }
            // A refused occurrence does not end the row; later ones of the same code still get
            // their turn.
            if (!regions->editable(at, end) || overlapsTaken(at, end)) continue;
            // An occurrence in the last link's text: "</a>" follows it and "<a"
            // does not. It and the later ones of this code stay.
            const bool closeBehind = lastClose != zbmarkup::npos && lastClose >= end;
            const bool openBehind = lastOpen != zbmarkup::npos && lastOpen >= end;
            // In <a href="x">:)</a> :) the first code ends at 14, where "</a>" starts, and no "<a"
            // follows, so both ":)" stay. The break leaves this row alone: a ":D" after the link
            // is still replaced.
            if (closeBehind && !openBehind) break;
            taken.push_back({at, end, &row.img});
            // Marks the bytes as used, so that a later row such as ":p" cannot match inside a
            // ":popcorn:" already taken.
            std::fill(takenBytes.begin() + static_cast<long>(at), takenBytes.begin() + static_cast<long>(end), true);
            rowEnd = end;
        }
    }
    if (taken.empty()) return std::string(text);
    // Matches were collected row by row; the copy below needs them in text order. The ranges do
    // not overlap, so their start offsets are distinct.
    std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.begin < b.begin; });
    size_t grown = 0;
    // An upper bound for the growth, as the bytes of the removed codes are not subtracted.
    for (const auto& t : taken) grown += t.img->size();
    std::string out;
    out.reserve(text.size() + grown);
    size_t copied = 0;
    // Copies the gap before each match, then its image. For "a :) b" the match is 2 to 4, giving
    // "a ", the image and finally " b" from the append after the loop.
    for (const auto& t : taken) {
        out.append(text, copied, t.begin - copied);
        out.append(*t.img);
        copied = t.end;
    }
    // If a code ends the text, copied equals its size and this adds nothing.
    out.append(text, copied, std::string_view::npos);
    return out;
}

}  // namespace ZBSmileyTables
