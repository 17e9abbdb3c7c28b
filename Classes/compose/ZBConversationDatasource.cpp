/*
 * Turns a typed name into table rows: a search recomputes the model's names from the stored user
 * table of one forum and announces the load, and the data source builds its rows from those names
 * when its table has loaded the model.
 */
#include "compose/ZBConversationDatasource.h"

#include "compose/MessageRules.h"
#include "services/ZBCacheManager.h"
#include "toolkit/navigation/KXTableItem.h"

namespace compose {

void ZBUserInfoModel::search(const std::string& text) {
    // An empty text skips the cache and passes a null table on, so the old suggestions are still
    // replaced.
    const core::Value users = text.empty() ? core::Value()
                                           : ZBCacheManager::sharedInstance().LoadForumConfigDictForumURL(
                                                 kZBUsersDictKey, forumURL_);
    userInfoArray_ = nameSuggestions(users, text);
    didFinishLoad();
}

ZBConversationDatasource::ZBConversationDatasource(std::string forumURL)
    : userInfo_(std::make_shared<ZBUserInfoModel>(std::move(forumURL))) {
    setModel(userInfo_);
}

void ZBConversationDatasource::search(const std::string& text) { userInfo_->search(text); }

void ZBConversationDatasource::tableViewDidLoadModel(ui::TableView&) {
    if (userInfo_->isEmpty()) {
        setSectionItems({});
        return;
    }
    std::vector<KXObject> items;
    for (const std::string& name : userInfo_->userInfoArray()) items.emplace_back(KXTableTextItem::itemWithText(name));
    setItems(std::move(items));
}

}  // namespace compose
