/*
 * Keeps a composer's unsent message in one dictionary, record_, and passes it to and from the
 * draft store under the forum's address. A composer asks isWaiting, calls load once the offer is
 * answered, then reads restoredContent. When it closes, save writes into the same record_, so
 * values loaded earlier and not overwritten are stored again.
 */
#include "toolkit/navigation/KXMessageControllerDraft.h"

#include <algorithm>

#include "core/Settings.h"

KXMessageDraft::KXMessageDraft(std::string forumURL, std::shared_ptr<KXHost::DraftStore> store)
    : forumURL_(std::move(forumURL)), store_(store ? std::move(store) : KXHost::draftStore()), record_(core::Value::dict()) {}

std::string KXMessageDraft::forumFlagKey(std::string_view forumURL) {
    std::string key(kKXHasDraftKey);
    return key.append(":").append(forumURL);
}

void KXMessageDraft::setForumFlag(bool waiting) const {
    // Without an address there is no forum flag to keep; only the shared flag can then announce a
    // draft.
    if (forumURL_.empty()) return;
    core::Settings::shared().set(forumFlagKey(forumURL_), core::Value(waiting));
}

bool KXMessageDraft::isWaiting() const {
    const core::Settings& settings = core::Settings::shared();
    if (settings.boolForKey(kKXHasDraftKey)) return true;
    return !forumURL_.empty() && settings.boolForKey(forumFlagKey(forumURL_));
}

void KXMessageDraft::load() {
    core::Value stored = store_ ? store_->loadDraft(forumURL_) : core::Value();
    // Anything but a dictionary, including the null value used when there is no store, becomes an
    // empty dictionary, so later lookups and set calls have one to work on.
    record_ = stored.isDict() ? stored : core::Value::dict();
    setForumFlag(false);
}

KXMessageDraftContent KXMessageDraft::restoredContent() const {
    KXMessageDraftContent content;
    content.body = record_["body"].stringValue();
    const core::Value& receivers = record_["receiver"];
    // Without an array, receivers stays unset, which differs from an empty list. The first
    // occurrence keeps its place: Ann, Bob, Ann comes back as Ann, Bob.
    if (receivers.isArray()) {
        std::vector<std::string> names;
        for (const core::Value& name : receivers.items()) {
            std::string text = name.stringValue();
            if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(std::move(text));
        }
        content.receivers = std::move(names);
    }
    if (record_["posttitle"].isString()) content.subject = record_["posttitle"].stringValue();
    return content;
}

void KXMessageDraft::save(bool modified, bool discard, const KXMessageDraftContent& content) {
    if (!modified || discard) {
        core::Settings::shared().set(kKXHasDraftKey, core::Value(false));
        setForumFlag(false);
        return;
    }
    // This return comes before record_ is touched, so a subject or recipients without a body are
    // not kept.
    if (content.body.empty()) return;
    record_.set("body", core::Value(content.body));
    if (content.receivers) {
        core::Value names = core::Value::array();
        for (const std::string& name : *content.receivers) names.push(core::Value(name));
        record_.set("receiver", std::move(names));
    }
    if (content.subject && !content.subject->empty()) record_.set("posttitle", core::Value(*content.subject));
    core::Settings::shared().set(kKXHasDraftKey, core::Value(true));
    if (store_) store_->saveDraft(record_, forumURL_);
    setForumFlag(true);
}
