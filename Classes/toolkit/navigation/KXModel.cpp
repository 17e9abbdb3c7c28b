/*
 * Fans a model's notices out to its observers and keeps the state of a model fed by the request
 * queue. The did... methods go through tell, which walks a snapshot of the observer list.
 * KXURLRequestModel receives the request's callbacks, updates its own state first and only then
 * sends the matching notice, so an observer that asks isLoading or isLoaded from inside a notice
 * gets the new answer.
 */
#include "toolkit/navigation/KXModel.h"

#include <algorithm>

#include "core/DateFormat.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"

// ---- observers ----

KXModelDelegate::KXModelDelegate() : life_(std::make_shared<KXModelDelegate*>(this)) {}

// The token holds the observer's address, so a copy needs a new one. A shared token would point to
// the original and keep it looking alive after its destruction.
KXModelDelegate::KXModelDelegate(const KXModelDelegate&) : life_(std::make_shared<KXModelDelegate*>(this)) {}

KXModelDelegate::~KXModelDelegate() = default;

void KXModelDelegates::add(KXModelDelegate& delegate) {
    if (contains(delegate)) return;
    list_.push_back(delegate.life_);
}

void KXModelDelegates::remove(const KXModelDelegate& delegate) {
    // Entries whose observer has been destroyed are swept out here too; until then they stay in
    // the list and are passed over by the other methods.
    list_.erase(std::remove_if(list_.begin(), list_.end(),
                               [&](const std::weak_ptr<KXModelDelegate*>& weak) {
                                   auto life = weak.lock();
                                   return !life || *life == &delegate;
                               }),
                list_.end());
}

bool KXModelDelegates::contains(const KXModelDelegate& delegate) const {
    return std::any_of(list_.begin(), list_.end(), [&](const std::weak_ptr<KXModelDelegate*>& weak) {
        auto life = weak.lock();
        // An expired entry cannot match, even if a new observer now sits at the old one's address.
        return life && *life == &delegate;
    });
}

size_t KXModelDelegates::size() const { return snapshot().size(); }

std::vector<KXModelDelegate*> KXModelDelegates::snapshot() const {
    std::vector<KXModelDelegate*> out;
    for (const auto& weak : list_) {
        if (auto life = weak.lock()) out.push_back(*life);
    }
    return out;
}

// ---- KXModel ----

KXModel::KXModel() = default;
KXModel::~KXModel() = default;

KXModelDelegates* KXModel::delegates() {
    if (!delegates_) delegates_ = std::make_unique<KXModelDelegates>();
    return delegates_.get();
}

template <class F>
void KXModel::tell(F&& call) {
    // delegates() is virtual and may answer null; the notice then reaches nobody.
    KXModelDelegates* list = delegates();
    if (!list) return;
    // An observer may remove itself (or others) while it is told; those
    // removed before their turn are skipped.
    for (KXModelDelegate* delegate : list->snapshot()) {
        // contains compares addresses only, so it does not read from an observer destroyed earlier
        // in this round. An observer added during the round is not in the snapshot and first hears
        // the next notice.
        if (list->contains(*delegate)) call(*delegate);
    }
}

void KXModel::didStartLoad() {
    tell([this](KXModelDelegate& d) { d.modelDidStartLoad(*this); });
}
void KXModel::didFinishLoad() {
    tell([this](KXModelDelegate& d) { d.modelDidFinishLoad(*this); });
}
void KXModel::didFailLoadWithError(const core::Error& error) {
    tell([this, &error](KXModelDelegate& d) { d.modelDidFailLoadWithError(*this, error); });
}
void KXModel::didCancelLoad() {
    tell([this](KXModelDelegate& d) { d.modelDidCancelLoad(*this); });
}
void KXModel::beginUpdates() {
    tell([this](KXModelDelegate& d) { d.modelDidBeginUpdates(*this); });
}
void KXModel::endUpdates() {
    tell([this](KXModelDelegate& d) { d.modelDidEndUpdates(*this); });
}
void KXModel::didUpdateObject(const KXObject& object, const ui::IndexPath& indexPath) {
    tell([&](KXModelDelegate& d) { d.modelDidUpdateObjectAtIndexPath(*this, object, indexPath); });
}
void KXModel::didInsertObject(const KXObject& object, const ui::IndexPath& indexPath) {
    tell([&](KXModelDelegate& d) { d.modelDidInsertObjectAtIndexPath(*this, object, indexPath); });
}
void KXModel::didDeleteObject(const KXObject& object, const ui::IndexPath& indexPath) {
    tell([&](KXModelDelegate& d) { d.modelDidDeleteObjectAtIndexPath(*this, object, indexPath); });
}
void KXModel::didChange() {
    tell([this](KXModelDelegate& d) { d.modelDidChange(*this); });
}

// ---- KXURLRequestModel ----

KXURLRequestModel::KXURLRequestModel() = default;

KXURLRequestModel::~KXURLRequestModel() {
    // This model is the requests' delegate, so it has to be withdrawn from the queue before it is
    // gone.
    KXURLRequestQueue::mainQueue().cancelRequestsWithDelegate(this);
    if (loadingRequest_) {
        // Moving the pointer into a local keeps the request alive through cancel, whatever happens
        // to the member meanwhile.
        auto request = std::move(loadingRequest_);
        request->cancel();
    }
}

void KXURLRequestModel::reset() {
    cacheKey_.clear();
    loadedTime_.reset();
}

bool KXURLRequestModel::isOutdated() const {
    if (cacheKey_.empty()) return loadedTime_.has_value();
    if (!loadedTime_) return false;
    // With an invalidation age of 300 seconds, data loaded at 1000 is still current at 1300 and
    // outdated at 1301. A key without a loaded time does not count as outdated.
    return core::date::now() - *loadedTime_ > KXURLCache::sharedCache().invalidationAge();
}

void KXURLRequestModel::cancel() {
    if (loadingRequest_) {
        // requestDidCancelLoad resets loadingRequest_; the local copy keeps the request alive
        // until its cancel has returned.
        auto request = loadingRequest_;
        request->cancel();
    }
}

void KXURLRequestModel::invalidate(bool erase) {
    if (cacheKey_.empty()) return;
    auto& cache = KXURLCache::sharedCache();
    // A key whose entry is already gone leaves nothing to erase or mark.
    if (erase) {
        (void)cache.removeKey(cacheKey_);
    } else {
        (void)cache.invalidateKey(cacheKey_);
    }
    // loadedTime_ stays, so the model still counts as loaded, but without a key isOutdated now
    // answers true. A second call finds no key and does nothing.
    cacheKey_.clear();
}

void KXURLRequestModel::requestDidStartLoad(KXURLRequest& request) {
    // shared_from_this requires that the request is already held by a shared_ptr.
    loadingRequest_ = request.shared_from_this();
    didStartLoad();
}

void KXURLRequestModel::requestDidFinishLoad(KXURLRequest& request) {
    // A batch that is appended leaves time and key alone: the age and the cache entry remain those
    // of the load that began the list.
    if (!isLoadingMore_) {
        loadedTime_ = request.timestamp();
        cacheKey_ = request.cacheKey();
    }
    loadingRequest_.reset();
    didFinishLoad();
}

void KXURLRequestModel::requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) {
    // Time and key are kept, so data from an earlier load still counts as loaded after a failure.
    loadingRequest_.reset();
    didFailLoadWithError(error);
}

void KXURLRequestModel::requestDidCancelLoad(KXURLRequest& request) {
    loadingRequest_.reset();
    didCancelLoad();
}
