// The message composer's draft: one record per forum (through the cache
// store), offered when the next composer opens.
//
// The settings flag VTRL_hasDraftKey says that a draft is waiting; it is one
// flag for every forum (the post composer writes it too). Next to it each
// forum keeps its own flag, VTRL_hasDraftKey:<forum address>, so that
// answering the offer in one forum does not hide another forum's waiting
// draft: a composer offers when either flag is set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "toolkit/style/KXHost.h"

// The settings flag that says a draft is waiting (the cache store writes the
// same flag when it keeps or hands back a draft).
inline constexpr const char* kKXHasDraftKey = "VTRL_hasDraftKey";

// What a composer puts into a draft and takes back from one.
struct KXMessageDraftContent {
    std::string body;
    // Present when the composer has a recipient field: the tokens' texts.
    std::optional<std::vector<std::string>> receivers;
    // Present when the composer has a subject field: the subject's text.
    std::optional<std::string> subject;
};

class KXMessageDraft {
public:
    // Keeps the record in the host's draft store unless given another.
    explicit KXMessageDraft(std::string forumURL, std::shared_ptr<KXHost::DraftStore> store = nullptr);

    const std::string& forumURL() const { return forumURL_; }
    // The forum's own flag.
    static std::string forumFlagKey(std::string_view forumURL);

    // Whether the composer should offer a draft when it opens.
    bool isWaiting() const;
    // Answering the offer (either button): loads this forum's record (an
    // empty dictionary when there is none) into record() and clears both
    // flags of this forum.
    void load();
    // "Yes": the loaded record's content; a repeated recipient comes once.
    KXMessageDraftContent restoredContent() const;
    // Leaving the screen. Not modified, or discarded: no draft is waiting any
    // more. An empty body: nothing changes. Otherwise the content goes into
    // the record (keys of a loaded record stay unless overwritten) and the
    // record is stored for the forum, both flags set.
    void save(bool modified, bool discard, const KXMessageDraftContent& content);
    const core::Value& record() const { return record_; }

private:
    void setForumFlag(bool waiting) const;

    std::string forumURL_;
    std::shared_ptr<KXHost::DraftStore> store_;
    core::Value record_;
};
