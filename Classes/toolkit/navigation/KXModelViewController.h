// The base screen that watches one model and keeps four view states in step
// with it: loading, empty, error and content.
//
// The screen asks for its model when it first needs one (createModel, else a
// plain, always loaded KXModel). Model notices mark what changed; the next
// updateView (at once while the view is appearing, else at the next
// appearance) calls the hooks that subclasses fill with real views: first the
// hides, then the shows. Loading may show together with content or error;
// empty shows only alone.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/Error.h"
#include "core/Value.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/style/KXViewController.h"

class KXModelViewController : public KXViewController, public KXModelDelegate {
public:
    KXModelViewController();
    ~KXModelViewController() override;

    // The model, created on first use (createModel, else a plain KXModel)
    // unless the navigator holds model creation back.
    KXModelPtr model();
    void setModel(KXModelPtr model);
    const std::optional<core::Error>& modelError() const { return modelError_; }
    // A different error (or none after one) invalidates the view.
    void setModelError(std::optional<core::Error> error);

    // Hook: sets the model of a subclass (nothing here).
    virtual void createModel() {}
    // Sets a new plain KXModel.
    void createInterstitialModel();
    bool isModelCreated() const { return model_ != nullptr; }
    // Drops the model; a model that had been made is made again at once.
    void invalidateModel();

    // ---- decisions ----
    virtual bool shouldLoad();
    virtual bool shouldReload();
    virtual bool shouldLoadMore() { return false; }
    virtual bool canShowModel() { return true; }

    // Loads the model again from the network.
    void reload() override;
    void reloadIfNeeded();
    // Starts the load the model needs, or marks the content to be shown afresh.
    void refresh();

    void beginUpdates();
    void endUpdates();
    void invalidateView();
    void updateView();
    void resetViewStates();
    void updateViewStates();

    // ---- hooks for subclasses (nothing here) ----
    virtual void didRefreshModel() {}
    virtual void willLoadModel() {}
    virtual void didLoadModel(bool firstTime) {}
    virtual void didShowModel(bool firstTime) {}
    virtual void showLoading(bool show) {}
    virtual void showModel(bool show) {}
    virtual void showEmpty(bool show) {}
    virtual void showError(bool show) {}

    // Which states are on screen.
    bool isShowingLoading() const { return flags_ & kShowingLoading; }
    bool isShowingModel() const { return flags_ & kShowingModel; }
    bool isShowingEmpty() const { return flags_ & kShowingEmpty; }
    bool isShowingError() const { return flags_ & kShowingError; }
    bool isViewInvalid() const { return flags_ & kViewInvalid; }

    // ---- KXModelDelegate ----
    void modelDidStartLoad(KXModel& model) override;
    void modelDidFinishLoad(KXModel& model) override;
    void modelDidFailLoadWithError(KXModel& model, const core::Error& error) override;
    void modelDidCancelLoad(KXModel& model) override;
    void modelDidChange(KXModel& model) override;
    void modelDidBeginUpdates(KXModel& model) override;
    void modelDidEndUpdates(KXModel& model) override;

    // ---- KXControllerHooks ----
    bool isModelViewController() const override { return true; }
    void prepareModel() override { (void)model(); }
    void delayDidEnd() override { invalidateModel(); }

    // ---- ViewController ----
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    enum Flag : uint32_t {
        kModelDidRefreshInvalid = 1u << 0,
        kModelWillLoadInvalid = 1u << 1,
        kModelDidLoadInvalid = 1u << 2,
        kModelDidLoadFirstTimeInvalid = 1u << 3,
        kModelDidShowFirstTimeInvalid = 1u << 4,
        kViewInvalid = 1u << 5,
        kViewSuspended = 1u << 6,
        kUpdatingView = 1u << 7,
        kShowingEmpty = 1u << 8,
        kShowingLoading = 1u << 9,
        kShowingModel = 1u << 10,
        kShowingError = 1u << 11,
    };
    bool has(uint32_t flag) const { return (flags_ & flag) != 0; }
    void set(uint32_t flag, bool on = true) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    void detachFromModel();

    KXModelPtr model_;
    std::optional<core::Error> modelError_;
    uint32_t flags_ = kViewInvalid;
};
