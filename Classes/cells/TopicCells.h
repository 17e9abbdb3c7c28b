// The cells of a topic list, built once per record whenever the list changes
// (a table only hands them out): avatar, author, time, title with its prefix
// badge, preview, reply-count badge (filled while the topic holds unread
// posts), the lock, sticky and subscription marks, and the moderation button.
// Post cells (search results, a member's posts, the moderation queues) share
// the avatar, author, time, marks and button, with the excerpt under the
// author and neither title nor badge.
// A cell holds its record and makes its views from it when it is shown or
// looked into; far from the screen it lets them go (TableViewCell's parts).
// Rows read their records through records::TopicRecord (services/Records.h),
// never by key strings: a field a row needs goes into that view first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "graphics/Font.h"
#include "ui/TableViewCell.h"

class ZBIconLoader;

namespace forums {

inline constexpr double kTopicRowHeight = 100;
inline constexpr int kTopicAvatarTag = 1;
inline constexpr int kTopicTitleTag = 2;
inline constexpr int kTopicPreviewTag = 3;
inline constexpr int kTopicAuthorTag = 4;
inline constexpr int kTopicTimeTag = 5;
inline constexpr int kTopicBadgeTag = 7;
inline constexpr int kTopicCountTag = 8;
inline constexpr int kTopicMarkTag = 9;
// Where the lock and sticky marks sit: near the bottom of each kind of row.
inline constexpr double kTopicMarkTop = 82;
inline constexpr double kPostRowHeight = 80;
inline constexpr double kPostMarkTop = kPostRowHeight - 18;

// The reply count as a list shows it: up to 10000 as it is, then thousands
// ("10K") up to 10000000, then millions ("10M").
std::string replyCountText(int64_t replies);

// The count badge of a topic row (and of a conversation row): 35 points wide, which holds three digits
// with at least 2 points on each side. A wider count ("1204") gets a badge
// 3.5 points wider than its text on each side, up to the 46 points the avatar
// column holds left of the title; a text that even then does not fit is shown
// in the next larger unit ("10000" as "10K", "9999K" as "9M", then "G",
// "T"...), so that no count is ever cut or drawn against the badge's edge.
inline constexpr double kTopicBadgeWidth = 35;
inline constexpr double kTopicBadgeMaxWidth = 46;
inline constexpr double kTopicBadgePadding = 2;         // the least room between the text and each side
inline constexpr double kTopicBadgeGrownPadding = 3.5;  // room on each side of a count wider than 35 points holds
struct TopicCountBadge {
    std::string text;
    double width = kTopicBadgeWidth;
    // Where the badge stands in a row: 20 points high at `top`, grown about
    // the centre of the 35-point badge 6 points from the row's left edge.
    ui::Rect frameAt(double top) const { return ui::Rect(6 + (kTopicBadgeWidth - width) / 2, top, width, 20); }
};
TopicCountBadge topicCountBadge(int64_t replies, const gfx::Font& font);

// The time label of a topic row for a row `width` wide whose texts start at
// `textLeft`: right aligned 10 points before the edge, 130 points wide or as
// wide as the text needs.
inline constexpr double kTopicTimeWidth = 130;
ui::Rect topicTimeFrame(const std::string& time, const gfx::Font& font, double width, double textLeft);

// What every cell of one build shares.
struct TopicCellOptions {
    double width = 320;          // the screen's width in its orientation
    bool showAvatars = true;
    bool canModerate = false;    // the account may moderate: marks sit further left
    int prefixSetting = 0;       // 2 or 3: the prefix shows in topic lists
    double now = 0;              // the present moment for "Today"
    // The screen's avatar loader: a record's avatar address is handed to it
    // with the cell's avatar view (none: the placeholder stays).
    std::shared_ptr<ZBIconLoader> iconLoader;
    // Records of the latest-topic lists: the author and time are the latest
    // post's (post_author_name, post_author_display_name, post_time).
    bool postAuthorKeys = false;
    // The Latest screen's rows: can_subscribe also gives the detail button,
    // and the marks sit further left when the row has it (not by canModerate).
    bool subscribeDetail = false;
    // A subscribed topic's mark in the row's top-left corner; the Favorites
    // rows show the notification mode there instead, the forum group's none.
    bool subscribedMark = true;
    // The excerpt without the program's own signature at its end.
    bool withoutSignature = false;
    // A list of one member's records: the name the rows show becomes that
    // member's shown name in the forum's table of names (for the composer).
    std::string authorFilter;
    // The screen's forum: its account's moderation right, its table of names.
    std::string forumURL;
};
// The options from the settings and the account of the screen's forum,
// pictures loaded by the screen's `iconLoader` (none: no pictures).
TopicCellOptions currentTopicCellOptions(double width, const std::string& forumURL,
                                         std::shared_ptr<ZBIconLoader> iconLoader = nullptr);

// The options of the rows of search results, a member's lists and the
// moderation queues: the author and time are the post's
// (post_author_name, post_author_display_name, post_time), no prefix, the
// excerpt without the program's signature.
TopicCellOptions currentRecordRowOptions(double width, const std::string& forumURL);

// The text without the program's own signature at its end.
std::string withoutProgramSignature(const std::string& text);

// The text of a field that may arrive as text or as bytes ("" otherwise), for
// the dictionaries that have no typed view (records have: services/Records.h).
std::string topicText(const core::Value& record, const char* key);
// Whether the record gives any moderation right (can_approve, can_close,
// can_delete, can_stick, can_ban, can_move).
bool topicHasModerationRight(const core::Value& record);

std::shared_ptr<ui::TableViewCell> makeTopicCell(const core::Value& record, const TopicCellOptions& options);
std::vector<std::shared_ptr<ui::TableViewCell>> makeTopicCells(const core::Value& records,
                                                               const TopicCellOptions& options);

// Post rows, kPostRowHeight high. The author filter of the options is
// applied once per build, as for topic rows.
std::shared_ptr<ui::TableViewCell> makePostCell(const core::Value& record, const TopicCellOptions& options);
std::vector<std::shared_ptr<ui::TableViewCell>> makePostCells(const core::Value& records,
                                                              const TopicCellOptions& options);

// Turns a built row into a read row in place: the count badge outlined and
// the count in the badge colour.
void restyleTopicCellAsRead(ui::TableViewCell& cell);

// The shown names of the authors of the records (user name -> shown name),
// kept in the table of display names of the forum at `forumURL` for the composer.
void rememberAuthorNames(const core::Value& records, const std::string& forumURL);
// The same for records of the latest-topic lists (the latest post's author).
void rememberPostAuthorNames(const core::Value& records, const std::string& forumURL);

}  // namespace forums
