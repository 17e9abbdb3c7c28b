// The gallery of a thread page: every picture of the loaded page's posts,
// numbered as the post drawer numbers them, so that the thumbnail tapped is
// the picture the gallery opens on. The dictionaries built here are what
// ZBPhotoFullScreenController::initWithInfoDict takes.
//
// Pure functions. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Value.h"

namespace threadpage {

// The facts of the loaded page that a gallery or a full post names.
struct PageFacts {
    std::string topicTitle;      // "" when the page has none
    std::string topicID;         // "" when the page has none
    std::string forumID;         // the page's (sub-)forum id; "" when none
    int64_t directoryForumID = 0;  // the current forum's directory id
    int page = 1;                // the page number, from 1
    int perPage = 20;            // posts per page
    std::string forumURL;        // the page's forum address
};

// One row of the page: the post's content parts and its post record.
struct PageRow {
    core::Value parts;
    core::Value post;
};

// The spoiler states of a post (index "%d" → "1" open / "0" closed), by the
// post's id; a post with none answers null (every spoiler closed).
using SpoilerStatesByPost = std::function<core::Value(const std::string& postID)>;

// The post's id as the page keys it ("%d" of the record's post_id).
std::string postKey(const core::Value& post);

// The post's place in the whole thread, from 1.
int64_t postPosition(int row, const PageFacts& facts);

// The postInfo of a gallery opened on `post` of row `row`.
core::Value galleryPostInfo(const core::Value& post, int row, const PageFacts& facts);

// The gallery of the page opened at picture `index` of row `row`:
// description, selected_index (`index` plus the pictures of the rows above),
// thumbnail_url, full_size_url and postInfo. A row out of range opens the
// page's pictures at `index`, without postInfo.
core::Value pageGalleryInfo(const std::vector<PageRow>& rows, const SpoilerStatesByPost& spoilers,
                            bool hideQuoteImages, int row, int index, const PageFacts& facts);

// The gallery of one post's pictures (all its spoilers open) at `index`,
// without postInfo: the full-post viewer's.
core::Value postGalleryInfo(const core::Value& parts, bool hideQuoteImages, int index, const std::string& title);

}  // namespace threadpage
