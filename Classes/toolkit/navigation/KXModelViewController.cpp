#include "toolkit/navigation/KXModelViewController.h"

#include "toolkit/loading/KXNavigator.h"

namespace {

bool kxModelErrorsEqual(const std::optional<core::Error>& a, const std::optional<core::Error>& b) {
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
        if (!KXNavigator::navigator().isDelayed()) createModel();
        if (!model_) createInterstitialModel();
    }
    return model_;
}

void KXModelViewController::setModel(KXModelPtr model) {
    if (model == model_) return;
    detachFromModel();
    model_ = std::move(model);
    if (model_) {
        if (auto* list = model_->delegates()) list->add(*this);
    }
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
    bool wasCreated = isModelCreated();
    resetViewStates();
    detachFromModel();
    model_.reset();
    if (wasCreated) (void)model();
}

bool KXModelViewController::shouldLoad() { return !model()->isLoaded(); }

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
    if (!has(kViewInvalid) || has(kViewSuspended) || has(kUpdatingView)) return;
    set(kUpdatingView);
    (void)model();
    (void)view();
    updateViewStates();
    if (has(kShowingModel)) {
        core::Value state = frozenState();
        if (!state.isNull()) {
            setFrozenState(core::Value());
            restoreView(state);
        }
    }
    set(kViewInvalid, false);
    set(kUpdatingView, false);
    reloadIfNeeded();
}

void KXModelViewController::resetViewStates() {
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
        didLoadModel(has(kModelDidLoadFirstTimeInvalid));
        set(kModelDidLoadInvalid, false);
        set(kModelDidLoadFirstTimeInvalid, false);
        set(kShowingModel, false);
    }
    KXModelPtr m = model();

    bool showModelNow = false;
    if ((m->isLoaded() || !shouldLoad()) && canShowModel()) {
        showModelNow = !has(kShowingModel);
        set(kShowingModel);
    } else if (has(kShowingModel)) {
        showModel(false);
        set(kShowingModel, false);
    }

    bool showLoadingNow = false;
    if (m->isLoading()) {
        showLoadingNow = !has(kShowingLoading);
        set(kShowingLoading);
    } else if (has(kShowingLoading)) {
        showLoading(false);
        set(kShowingLoading, false);
    }

    bool showErrorNow = false;
    if (modelError_) {
        showErrorNow = !has(kShowingError);
        set(kShowingError);
    } else if (has(kShowingError)) {
        showError(false);
        set(kShowingError, false);
    }

    bool showEmptyNow = false;
    if (!has(kShowingLoading) && !has(kShowingModel) && !has(kShowingError)) {
        showEmptyNow = !has(kShowingEmpty);
        set(kShowingEmpty);
    } else if (has(kShowingEmpty)) {
        showEmpty(false);
        set(kShowingEmpty, false);
    }

    if (showModelNow) {
        showModel(true);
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
    invalidateView();
}

void KXModelViewController::modelDidChange(KXModel& model) {
    if (&model != model_.get()) return;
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
    updateView();
    KXViewController::viewWillAppear(animated);
}

void KXModelViewController::didReceiveMemoryWarning() {
    bool refreshAfter = hasViewAppeared() && !isViewAppearing();
    KXViewController::didReceiveMemoryWarning();
    if (refreshAfter) refresh();
}
