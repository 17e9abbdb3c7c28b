#include "thread/ThreadGallery.h"

#include "content/ZBContentDrawer.h"
#include "core/Format.h"
#include "services/Records.h"

namespace threadpage {

using core::Value;

std::string postKey(const Value& post) { return core::format("%d", {records::PostRecord(post).postNumber()}); }

int64_t postPosition(int row, const PageFacts& facts) {
    return int64_t(row) + int64_t(facts.page - 1) * facts.perPage + 1;
}

Value galleryPostInfo(const Value& post, int row, const PageFacts& facts) {
    Value info = Value::dict();
    info.set("forumID", core::format("%d", {facts.directoryForumID}));
    if (!facts.forumID.empty()) info.set("subForumID", facts.forumID);
    if (!facts.topicID.empty()) info.set("topicID", facts.topicID);
    const std::optional<double> time = records::PostRecord(post).postDate();
    info.set("postTime", time ? core::format("%.0f", {*time}) : std::string());
    if (!facts.topicTitle.empty()) info.set("topicTitle", facts.topicTitle);
    info.set("postID", postKey(post));
    info.set("postLevel", core::format("%d", {postPosition(row, facts)}));
    return info;
}

namespace {

Value galleryInfo(const std::vector<ZBGalleryImage>& images, int selected, const std::string& title) {
    std::vector<Value> thumbs, full;
    for (const auto& image : images) {
        thumbs.emplace_back(image.thumbnail);
        full.emplace_back(image.fullSize);
    }
    return Value{{"description", title},
                 {"selected_index", selected},
                 {"thumbnail_url", Value(std::move(thumbs))},
                 {"full_size_url", Value(std::move(full))}};
}

}  // namespace

Value pageGalleryInfo(const std::vector<PageRow>& rows, const SpoilerStatesByPost& spoilers, bool hideQuoteImages,
                      int row, int index, const PageFacts& facts) {
    std::vector<ZBGalleryImage> images;
    int before = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // A post without states has its spoilers closed (not "all open").
        Value states = spoilers ? spoilers(postKey(rows[r].post)) : Value();
        if (!states.isDict()) states = Value::dict();
        auto own = ZBContentDrawer::galleryImages(rows[r].parts, states, hideQuoteImages);
        if (int(r) < row) before += int(own.size());
        images.insert(images.end(), own.begin(), own.end());
    }
    Value info = galleryInfo(images, index + before, facts.topicTitle);
    if (row >= 0 && size_t(row) < rows.size()) info.set("postInfo", galleryPostInfo(rows[size_t(row)].post, row, facts));
    return info;
}

Value postGalleryInfo(const Value& parts, bool hideQuoteImages, int index, const std::string& title) {
    return galleryInfo(ZBContentDrawer::galleryImages(parts, Value(), hideQuoteImages), index, title);
}

}  // namespace threadpage
