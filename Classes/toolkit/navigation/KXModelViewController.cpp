/*
 * Keeps a screen in step with its model. Model notices and setters mark what has changed in flag
 * bits, and updateView turns these marks into calls of the show and load hooks. refresh decides
 * whether the model must load first; the model's notices then lead back to updateView through
 * invalidateView. While the view is not appearing, the marks gather until viewWillAppear handles
 * them. updateView needs a model and gets it through model(), which creates one on first use.
 */
#include "toolkit/navigation/KXModelViewController.h"

#include "toolkit/loading/KXNavigator.h"

namespace {

bool kxModelErrorsEqual(const std::optional<core::Error>& a, const std::optional<core::Error>& b) {
    // Two unset errors are equal, and one set and one unset are not. setModelError uses this to
    // leave the view alone when nothing changes.
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->domain == b->domain && a->code == b->code && a->message == b->message;
}

}  // namespace

KXModelViewController::KXModelViewController() = default;

KXModelViewController::~KXModelViewController() { detachFromModel(); }

void KXModelViewController::detachFromModel() {
    if (!model_) return;
    if (auto* list = model_->delegates()) list->remove(*this);
}

KXModelPtr KXModelViewController::model() {
    if (!model_) {
        // While the navigator is delayed, createModel is not called. The interstitial model set
        // below is a plain KXModel, which counts as loaded and starts no request; it also steps in
        // when createModel sets nothing.
        if (!KXNavigator::navigator().isDelayed()) createModel();
        if (!model_) createInterstitialModel();
    }
    return model_;
}

void KXModelViewController::setModel(KXModelPtr model) {
    if (model == model_) return;
    // The old model may live on elsewhere, so this controller leaves its observer list before
    // joining the new one.
    detachFromModel();
    model_ = std::move(model);
    if (model_) {
        if (auto* list = model_->delegates()) list->add(*this);
    }
    // The error belonged to the previous model.
    modelError_.reset();
    if (model_) {
        set(kModelWillLoadInvalid, false);
        set(kModelDidLoadInvalid, false);
        set(kModelDidLoadFirstTimeInvalid, false);
        set(kModelDidShowFirstTimeInvalid);
    }
    refresh();
}

void KXModelViewController::setModelError(std::optional<core::Error> error) {
    if (kxModelErrorsEqual(error, modelError_)) return;
    modelError_ = std::move(error);
    invalidateView();
}

void KXModelViewController::createInterstitialModel() { setModel(std::make_shared<KXModel>()); }

void KXModelViewController::invalidateModel() {
    // This has to be read before model_ is cleared. A controller that had no model yet stays
    // without one until somebody asks for it.
    bool wasCreated = isModelCreated();
    resetViewStates();
    detachFromModel();
    // model_ is cleared directly because setModel with null would end in refresh, which already
    // creates a new model.
    model_.reset();
    if (wasCreated) (void)model();
}

bool KXModelViewController::shouldLoad() { return !model()->isLoaded(); }

// A stored error stops automatic reloading. Without this test, updateView would call
// reloadIfNeeded after a failed load and send the request for an outdated model again at once.
bool KXModelViewController::shouldReload() { return !modelError_ && model()->isOutdated(); }

void KXModelViewController::reload() {
    set(kViewInvalid);
    model()->load(KXModelLoadPolicy::Network, false);
}

void KXModelViewController::reloadIfNeeded() {
    if (shouldReload() && !model()->isLoading()) reload();
}

void KXModelViewController::refresh() {
    set(kViewInvalid);
    set(kModelDidRefreshInvalid);
    KXModelPtr m = model();
    // At most one load is started: a first load if nothing is loaded, else a network load if the
    // data is outdated, else a further batch. A model that is already loading gets no second
    // request and falls to the last branch. There the contents are treated as newly loaded and the
    // view is updated directly; in the other branches the update is left to the model's notices.
    bool loading = m->isLoading();
    bool loaded = m->isLoaded();
    if (!loading && !loaded && shouldLoad()) {
        m->load(KXModelLoadPolicy::Default, false);
    } else if (!loading && loaded && shouldReload()) {
        m->load(KXModelLoadPolicy::Network, false);
    } else if (!loading && shouldLoadMore()) {
        m->load(KXModelLoadPolicy::Default, true);
    } else {
        set(kModelDidLoadInvalid);
        if (isViewAppearing()) updateView();
    }
}

// This is a single bit, not a counter: with nested pairs the first endUpdates already resumes
// updating.
void KXModelViewController::beginUpdates() { set(kViewSuspended); }

void KXModelViewController::endUpdates() {
    set(kViewSuspended, false);
    updateView();
}

void KXModelViewController::invalidateView() {
    set(kViewInvalid);
    if (isViewAppearing()) updateView();
}

void KXModelViewController::updateView() {
    // The last test stops re-entry: creating the model or running a hook below can lead to
    // invalidateView, which would otherwise start a second pass inside this one.
    if (!has(kViewInvalid) || has(kViewSuspended) || has(kUpdatingView)) return;
    set(kUpdatingView);
    (void)model();
    (void)view();
    updateViewStates();
    if (has(kShowingModel)) {
        core::Value state = frozenState();
        if (!state.isNull()) {
            // The state is cleared before restoreView runs, so it is applied once. It waits until
            // the model is shown, since before that there is no content to restore it onto.
            setFrozenState(core::Value());
            restoreView(state);
        }
    }
    set(kViewInvalid, false);
    set(kUpdatingView, false);
    // This comes after kUpdatingView is cleared, so that a load starting here can update the view
    // from within its start notice.
    reloadIfNeeded();
}

void KXModelViewController::resetViewStates() {
    // Each part on screen is hidden and its bit cleared, so the next updateViewStates sees it as
    // not shown and calls its show hook again.
    if (has(kShowingLoading)) {
        showLoading(false);
        set(kShowingLoading, false);
    }
    if (has(kShowingModel)) {
        showModel(false);
        set(kShowingModel, false);
    }
    if (has(kShowingError)) {
        showError(false);
        set(kShowingError, false);
    }
    if (has(kShowingEmpty)) {
        showEmpty(false);
        set(kShowingEmpty, false);
    }
}

void KXModelViewController::updateViewStates() {
    if (has(kModelDidRefreshInvalid)) {
        didRefreshModel();
        set(kModelDidRefreshInvalid, false);
    }
    if (has(kModelWillLoadInvalid)) {
        willLoadModel();
        set(kModelWillLoadInvalid, false);
    }
    if (has(kModelDidLoadInvalid)) {
        // The argument is true when a load has started since the last call, and false when refresh
        // merely found the model loaded. Clearing kShowingModel without hiding anything makes the
        // step below call showModel(true) again for the new data.
        didLoadModel(has(kModelDidLoadFirstTimeInvalid));
        set(kModelDidLoadInvalid, false);
        set(kModelDidLoadFirstTimeInvalid, false);
        set(kShowingModel, false);
    }
    KXModelPtr m = model();

    // A part wanted on screen is marked shown (answering whether it starts
    // now: it is shown below, once every mark is set); a part no longer
    // wanted is hidden at once.
    auto update = [this](uint32_t flag, bool wanted, void (KXModelViewController::*show)(bool)) {
        if (wanted) {
            // The old bit must be read before it is set; a part already on screen answers false
            // and is not shown twice.
            const bool now = !has(flag);
            set(flag);
            return now;
        }
        if (has(flag)) {
            (this->*show)(false);
            set(flag, false);
        }
        return false;
    };
    // Model and loading can be wanted together, as when loaded data is being reloaded. During a
    // first load isLoaded is false and shouldLoad true, so only loading is wanted.
    const bool showModelNow =
        update(kShowingModel, (m->isLoaded() || !shouldLoad()) && canShowModel(), &KXModelViewController::showModel);
    const bool showLoadingNow = update(kShowingLoading, m->isLoading(), &KXModelViewController::showLoading);
    const bool showErrorNow = update(kShowingError, bool(modelError_), &KXModelViewController::showError);
    // Empty is decided last because it reads the three bits set just above. After a failed first
    // load the error bit is set, so empty is not wanted; with all three clear it is.
    const bool showEmptyNow = update(kShowingEmpty,
                                     !has(kShowingLoading) && !has(kShowingModel) && !has(kShowingError),
                                     &KXModelViewController::showEmpty);

    if (showModelNow) {
        showModel(true);
        // setModel sets this bit, so didShowModel gets true once for each model set and false on
        // later showings.
        didShowModel(has(kModelDidShowFirstTimeInvalid));
        set(kModelDidShowFirstTimeInvalid, false);
    }
    if (showEmptyNow) showEmpty(true);
    if (showErrorNow) showError(true);
    if (showLoadingNow) showLoading(true);
}

// ---- model notices ----

void KXModelViewController::modelDidStartLoad(KXModel& model) {
    if (&model != model_.get()) return;
    set(kModelWillLoadInvalid);
    set(kModelDidLoadFirstTimeInvalid);
    invalidateView();
}

void KXModelViewController::modelDidFinishLoad(KXModel& model) {
    if (&model != model_.get()) return;
    // The error is reset directly because setModelError would invalidate the view, and could
    // update it, before the load mark is set.
    modelError_.reset();
    set(kModelDidLoadInvalid);
    invalidateView();
}

void KXModelViewController::modelDidFailLoadWithError(KXModel& model, const core::Error& error) {
    if (&model != model_.get()) return;
    setModelError(error);
}

void KXModelViewController::modelDidCancelLoad(KXModel& model) {
    if (&model != model_.get()) return;
    // No mark is needed: updateViewStates asks isLoading again and hides the loading part if the
    // model has stopped.
    invalidateView();
}

void KXModelViewController::modelDidChange(KXModel& model) {
    if (&model != model_.get()) return;
    // A change goes through refresh, so it may also start a load.
    refresh();
}

void KXModelViewController::modelDidBeginUpdates(KXModel& model) {
    if (&model != model_.get()) return;
    beginUpdates();
}

void KXModelViewController::modelDidEndUpdates(KXModel& model) {
    if (&model != model_.get()) return;
    endUpdates();
}

// ---- appearance ----

void KXModelViewController::viewWillAppear(bool animated) {
    // Marks gathered while the view was away are handled here; if the view is not invalid, this
    // returns at once.
    updateView();
    KXViewController::viewWillAppear(animated);
}

void KXModelViewController::didReceiveMemoryWarning() {
    // This is read before the base class reacts to the warning, which may change the answer. For a
    // screen that is not appearing, refresh leaves its marks for the next viewWillAppear.
    bool refreshAfter = hasViewAppeared() && !isViewAppearing();
    KXViewController::didReceiveMemoryWarning();
    if (refreshAfter) refresh();
}
