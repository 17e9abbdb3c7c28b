// ThreadPageLoader: the thread page's loading and paging.
//
// Loading runs on the worker road: the worker sends one thread call (to the
// page's own forum), keeps the answer in the cache store (posts and parts,
// never highlighted parts) and answers the loader; the answer is applied on
// the main thread while the page lives. One load at a time (LoadGate).
// A page already in the cache store shows from there at once; a refresh runs
// behind it when the rules ask for one. The loader owns the page number, the
// load flags, the landing asked for by the opener and the page strip; the
// rows show what it loads.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Error.h"
#include "core/Value.h"
#include "services/ForumRef.h"
#include "shell/ForumPush.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadPaging.h"
#include "thread/ThreadRows.h"
#include "toolkit/style/KXTabBar.h"

namespace shell {
class ZBTableView;
}
namespace ui {
class ViewController;
}

namespace threadpage {

// What the loader asks of the page.
class PageLoadHost {
public:
    virtual ~PageLoadHost() = default;
    virtual const std::string& topicID() const = 0;
    virtual const std::string& forumID() const = 0;
    virtual const std::string& topicTitle() const = 0;
    virtual const TopicRights& rights() const = 0;
    // The topic as an answer named it, with its record.
    virtual void topicLoaded(const AnswerIDs& ids, core::Value topicInfo) = 0;
    // The topic's record kept in the cache store, shown before a load.
    virtual void topicRestored(core::Value topicInfo) = 0;
    // The busy item on the bar while a load runs.
    virtual void setBarBusy(bool busy) = 0;
    // A load was applied: the page's frames follow the topic's rights.
    virtual void loadApplied() = 0;
};

// Posts per page: the reader's setting.
int64_t postsPerPageSetting();

class ThreadPageLoader {
public:
    // `screen` is the page (the host), `forum` its forum.
    ThreadPageLoader(PageLoadHost& host, ui::ViewController& screen, ThreadRows& rows, ForumRef forum,
                     const shell::ThreadPageArgs& args);
    ThreadPageLoader(const ThreadPageLoader&) = delete;
    ThreadPageLoader& operator=(const ThreadPageLoader&) = delete;

    // The page's view is made: its table and the strip's delegate.
    void attach(shell::ZBTableView& table, std::weak_ptr<KXTabDelegate> stripDelegate);

    int64_t curPageNum() const { return curPageNum_; }
    int64_t pages() const;
    int64_t totalPosts() const;
    int64_t pType() const { return pType_; }
    bool isLoaded() const { return isLoaded_; }
    bool isLoading() const { return gate_->isLoading(); }
    bool isFirstTimeLoaded() const { return isFirstTimeLoaded_; }
    // The row a load landed on (post index + 1), when it landed by position.
    std::optional<int64_t> landedRow() const { return landedRow_; }
    KXTabStrip* strip() const { return strip_.get(); }

    // The page appears: the page to show is chosen, shown from the cache
    // store when kept, and loaded when the rules ask.
    void appear();
    // Reloads the current page from the forum.
    void refresh();
    // Before a refresh the shell asks for: the next load keeps the reader's place.
    void resetLoadedFlags();
    // The next load keeps the reader's place on the page.
    void keepPlace() { needNotScrollToTop_ = true; }
    // Shows `page`: from the cache store when its posts and parts are kept, else one call.
    void showPage(int64_t page);
    void loadPrePage();
    void loadNextPage();
    // Opens the "Jump To" dialog.
    void openJump();
    // A tab of the strip, chosen.
    void tabSelected(int index);
    void rebuildStrip();

    // What a worker answers.
    struct LoadAnswer {
        std::optional<core::Error> error;
        ForumRef forum;
        core::Value posts;
        core::Value parts;  // not highlighted
        core::Value topicInfo;
        AnswerIDs ids;
        std::optional<Landed> landed;
        int64_t page = 1;
    };

private:
    void startLoad();
    void applyLoad(LoadAnswer answer);
    // The loading label of a load or restore of `page`.
    void showLoadingLabel(int64_t page);
    // Shows a prepared page: its rows are made and drawn in it.
    using ShowPage = std::function<void(ThreadPageLoader&, ThreadRows::Page)>;
    // A page that arrived or was kept: its rows measured now, `show` run with
    // it in the next turn while the page lives.
    void measureThenShow(ThreadRows::Page page, ShowPage show);
    // A page kept in the cache store, shown by measureThenShow with the
    // loading label up until `show` runs.
    void restoreThenShow(int64_t page, core::Value posts, core::Value parts, ShowPage show);
    void showLoaded(LoadAnswer answer, ThreadRows::Page page);
    // Reads the kept page `page` (and the topic's record when `withTopic`)
    // on a worker, then runs `then` with it while the page lives. Until then
    // the gate is shut.
    void readKept(int64_t page, bool withTopic, std::function<void(ThreadPageLoader&, KeptPage)> then);
    // The rest of appearing, once the kept page is read.
    void appearWith(KeptPage kept);
    // What appearing does after the page to show is chosen (and shown).
    void followPlan(const AppearPlan& plan);
    // The alert of a failed load, "Thread Error" with what went wrong.
    void showLoadError(const core::Error& error);
    void afterLoadScroll(const ScrollPlan& plan);
    std::weak_ptr<ThreadPageLoader> owner();

    PageLoadHost& host_;
    ui::ViewController& screen_;
    ThreadRows& rows_;
    ForumRef forum_;
    shell::ZBTableView* table_ = nullptr;
    std::shared_ptr<KXTabStrip> strip_;
    std::weak_ptr<KXTabDelegate> stripDelegate_;

    // The opener's.
    std::string postIDForByPost_, highlightStr_;
    int64_t replyNumber_ = 0;
    int64_t pType_ = kLoadByPage;
    bool needForceRefresh_ = false;
    bool pushOpened_ = false;

    int64_t curPageNum_ = 1;
    bool isLoaded_ = false;
    bool isFirstTimeLoaded_ = false;
    bool needShowLastPage_ = false;
    bool needGotoLastPost_ = false;
    bool needNotScrollToTop_ = false;
    bool firstTimeComeFromNotification_ = true;
    // The kept page of a showing is being read (appear() to appearWith()).
    bool appearRead_ = false;
    std::optional<int64_t> landedRow_;
    std::shared_ptr<LoadGate> gate_ = std::make_shared<LoadGate>();
};

}  // namespace threadpage
