// Photos and photo sources for the photo page, viewer and thumbnail tests:
// addresses per version (empty: none), a source that can be told to be
// loading and that records load requests, and the screen fixture they share
// (pictures from the local HTTP server, the URL cache emptied around each test).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../loading/LoadingTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/navigation/KXPhotoView.h"

namespace phototest {

class TestPhoto : public KXPhoto {
public:
    std::map<int, std::string> urls;
    ui::Size natural;
    std::string text;
    std::string address;
    std::string URLForVersion(int version) const override {
        auto it = urls.find(version);
        return it == urls.end() ? std::string() : it->second;
    }
    ui::Size size() const override { return natural; }
    void setSize(ui::Size s) override { natural = s; }
    std::string caption() const override { return text; }
    std::string URLValue() const override { return address; }
};

class TestSource : public KXPhotoSource, public std::enable_shared_from_this<TestSource> {
public:
    std::vector<std::shared_ptr<TestPhoto>> photos;
    bool loading = false;
    std::vector<bool> loads;  // the `more` flag of each load asked for

    std::string title() const override { return "Holiday"; }
    int numberOfPhotos() const override { return int(photos.size()); }
    std::shared_ptr<KXPhoto> photoAtIndex(int index) const override {
        return index >= 0 && size_t(index) < photos.size() ? photos[size_t(index)] : nullptr;
    }
    bool isLoading() const override { return loading; }
    void load(int32_t, bool more) override { loads.push_back(more); }

    // Adds a photo with these addresses, giving it this source and its index.
    std::shared_ptr<TestPhoto> add(std::map<int, std::string> urls, std::string caption = {}) {
        auto p = std::make_shared<TestPhoto>();
        p->urls = std::move(urls);
        p->text = std::move(caption);
        p->setPhotoSource(weak_from_this());
        p->setIndex(int(photos.size()));
        photos.push_back(p);
        return p;
    }
};

// The local server's address of `path`, with nothing of it in the URL cache.
inline std::string freshURL(const std::string& path) {
    const std::string url = loadingtest::serverURL(path);
    (void)KXURLCache::sharedCache().removeKey(KXURLCache::keyForURL(url));
    return url;
}

class PhotoScreenTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        KXURLRequestQueue::mainQueue().setSuspended(false);
        KXURLCache::sharedCache().removeAllImages();
        source = std::make_shared<TestSource>();
    }
    // Fixtures drop the screens they made first.
    void TearDown() override {
        KXURLCache::sharedCache().removeAllImages();
        ScreenTest::TearDown();
    }

    std::shared_ptr<TestSource> source;
};

}  // namespace phototest
