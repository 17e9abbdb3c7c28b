// Models: objects that load data apart from the screens that show it.
//
// A model says whether it is loaded, loading (or loading more) and outdated,
// can be told to load, cancel or invalidate, and tells a list of observers
// (KXModelDelegate) about every step. The base class KXModel is loaded and
// empty, loads nothing and only fans the notices out; KXURLRequestModel adds
// the bookkeeping of one request of the toolkit's request queue (its
// subclasses build and send the requests).
//
// The observer list does not own its observers: an observer that is destroyed
// drops out of every list it is on (it keeps a life token that the lists
// watch). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/navigation/KXObject.h"
#include "ui/IndexPath.h"

class KXModel;

// What a model tells its observers; every call has an empty default.
class KXModelDelegate {
public:
    KXModelDelegate();
    // A copy is an observer of its own: it is on none of the original's lists.
    KXModelDelegate(const KXModelDelegate&);
    KXModelDelegate& operator=(const KXModelDelegate&) { return *this; }
    virtual ~KXModelDelegate();

    virtual void modelDidStartLoad(KXModel& model) {}
    virtual void modelDidFinishLoad(KXModel& model) {}
    virtual void modelDidFailLoadWithError(KXModel& model, const core::Error& error) {}
    virtual void modelDidCancelLoad(KXModel& model) {}
    virtual void modelDidChange(KXModel& model) {}
    virtual void modelDidUpdateObjectAtIndexPath(KXModel& model, const KXObject& object,
                                                 const ui::IndexPath& indexPath) {}
    virtual void modelDidInsertObjectAtIndexPath(KXModel& model, const KXObject& object,
                                                 const ui::IndexPath& indexPath) {}
    virtual void modelDidDeleteObjectAtIndexPath(KXModel& model, const KXObject& object,
                                                 const ui::IndexPath& indexPath) {}
    virtual void modelDidBeginUpdates(KXModel& model) {}
    virtual void modelDidEndUpdates(KXModel& model) {}

private:
    friend class KXModelDelegates;
    std::shared_ptr<KXModelDelegate*> life_;
};

// A model's observers, in the order they were added; not owned.
class KXModelDelegates {
public:
    // Adding an observer that is already on the list does nothing.
    void add(KXModelDelegate& delegate);
    void remove(const KXModelDelegate& delegate);
    bool contains(const KXModelDelegate& delegate) const;
    // The living observers.
    size_t size() const;
    // The living observers at the time of the call, in order.
    std::vector<KXModelDelegate*> snapshot() const;

private:
    std::vector<std::weak_ptr<KXModelDelegate*>> list_;
};

// Cache policies for load (the request queue's bits).
namespace KXModelLoadPolicy {
inline constexpr int32_t Default = KXURLRequestCachePolicy::Default;  // 7
inline constexpr int32_t Network = KXURLRequestCachePolicy::Network;  // 4
}  // namespace KXModelLoadPolicy

class KXModel {
public:
    KXModel();
    virtual ~KXModel();
    KXModel(const KXModel&) = delete;
    KXModel& operator=(const KXModel&) = delete;

    // The observers, made on first use; null when the model keeps none (then
    // observers that register are not kept).
    virtual KXModelDelegates* delegates();

    virtual bool isLoaded() const { return true; }
    virtual bool isLoading() const { return false; }
    virtual bool isLoadingMore() const { return false; }
    virtual bool isOutdated() const { return false; }
    // Starts a load (cachePolicy: KXModelLoadPolicy bits; more: append a batch).
    virtual void load(int32_t cachePolicy, bool more) {}
    virtual void cancel() {}
    // Forgets the loaded data; erase: stored copies go as well.
    virtual void invalidate(bool erase) {}

    // ---- telling the observers ----
    void didStartLoad();
    void didFinishLoad();
    void didFailLoadWithError(const core::Error& error);
    void didCancelLoad();
    void beginUpdates();
    void endUpdates();
    void didUpdateObject(const KXObject& object, const ui::IndexPath& indexPath);
    void didInsertObject(const KXObject& object, const ui::IndexPath& indexPath);
    void didDeleteObject(const KXObject& object, const ui::IndexPath& indexPath);
    void didChange();

private:
    template <class F>
    void tell(F&& call);
    std::unique_ptr<KXModelDelegates> delegates_;
};

using KXModelPtr = std::shared_ptr<KXModel>;

// A model fed by one request of the toolkit's request queue at a time.
class KXURLRequestModel : public KXModel, public KXURLRequestDelegate {
public:
    KXURLRequestModel();
    ~KXURLRequestModel() override;

    const std::shared_ptr<KXURLRequest>& loadingRequest() const { return loadingRequest_; }
    // Seconds since 1970 of the data last loaded.
    const std::optional<double>& loadedTime() const { return loadedTime_; }
    void setLoadedTime(std::optional<double> time) { loadedTime_ = time; }
    const std::string& cacheKey() const { return cacheKey_; }
    void setCacheKey(std::string key) { cacheKey_ = std::move(key); }
    bool hasNoMore() const { return hasNoMore_; }
    void setHasNoMore(bool on) { hasNoMore_ = on; }
    // Subclasses set it when they send a request that appends.
    void setIsLoadingMore(bool on) { isLoadingMore_ = on; }

    // Forgets the cache key and the loaded time.
    void reset();

    // ---- KXModel ----
    bool isLoaded() const override { return loadedTime_.has_value(); }
    bool isLoading() const override { return loadingRequest_ != nullptr; }
    bool isLoadingMore() const override { return isLoadingMore_; }
    // Without a cache key: as soon as something was loaded. With one: when
    // the data is older than the URL cache's invalidation age.
    bool isOutdated() const override;
    void cancel() override;
    // Removes the cache key's entry from the shared URL cache (erase) or
    // marks it outdated, then forgets the key.
    void invalidate(bool erase) override;

    // ---- KXURLRequestDelegate ----
    void requestDidStartLoad(KXURLRequest& request) override;
    void requestDidFinishLoad(KXURLRequest& request) override;
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override;
    void requestDidCancelLoad(KXURLRequest& request) override;

private:
    std::shared_ptr<KXURLRequest> loadingRequest_;
    std::optional<double> loadedTime_;
    std::string cacheKey_;
    bool isLoadingMore_ = false;
    bool hasNoMore_ = false;
};
