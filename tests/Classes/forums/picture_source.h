// Pictures served in process beside a recorded forum, for the screens'
// picture loaders (which download through the forum's transport), with the
// requests noted as they arrive:
//
//   recordedtest::PictureSource pictures;
//   pictures.put("anna.png", bytes);
//   recorded->forum().serveFiles(pictures.server());
//   ... a row asks for pictures.url("/held/anna.png?t=1") ...
//   pictures.release("anna.png");          // the held answer goes
//   EXPECT_EQ(pictures.requests(pictures.url("/held/anna.png?t=1")), 1u);
//
//   /files/NAME  the picture put under NAME
//   /held/NAME   the same once release(NAME) was called
//   /html/NAME   an HTML page in place of a picture
// Anything else (or a name never put) is a 404; an address of another host
// is left to the network. A request still held when the source goes is let go.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/Http.h"
#include "recorded_forum.h"
#include "support/Door.h"

namespace recordedtest {

class PictureSource {
public:
    explicit PictureSource(std::string host = "http://pictures.test") : state_(std::make_shared<State>()) {
        state_->host = std::move(host);
    }
    ~PictureSource() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto& held : state_->doors) held.second->open();
    }
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    void put(const std::string& name, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->files[name] = bytes;
    }
    // The held requests of the picture go on, and the later ones at once.
    void release(const std::string& name) { state_->doorOf(name)->open(); }
    // The picture's address: the host and `path` (its query included).
    std::string url(const std::string& path) const { return state_->host + path; }
    // How many requests of the address (url()) came so far.
    size_t requests(const std::string& url) const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return size_t(std::count(state_->asked.begin(), state_->asked.end(), url));
    }
    // What a recorded forum serves its downloads with (RecordedForum::serveFiles).
    recorded::RecordedForum::FileServer server() const {
        std::shared_ptr<State> s = state_;
        return [s](const net::Request& request) { return s->serve(request); };
    }

private:
    struct State {
        std::mutex mutex;
        std::string host;
        std::map<std::string, std::string> files;
        std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
        std::vector<std::string> asked;

        std::shared_ptr<testsupport::Door> doorOf(const std::string& name) {
            std::lock_guard<std::mutex> lock(mutex);
            auto& door = doors[name];
            if (!door) door = std::make_shared<testsupport::Door>();
            return door;
        }
        static net::Response answer(int status, std::string body, const std::string& type) {
            net::Response r;
            r.status = status;
            r.headers.add("Content-Type", type);
            r.body = std::move(body);
            return r;
        }
        static std::string typeOf(const std::string& name) {
            auto endsWith = [&](const char* end) {
                const std::string e(end);
                return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
            };
            return endsWith(".png") ? "image/png" : endsWith(".gif") ? "image/gif" : "image/jpeg";
        }
        std::optional<net::Response> serve(const net::Request& request) {
            if (request.url.rfind(host + "/", 0) != 0) return std::nullopt;
            const std::string path = request.url.substr(host.size());
            {
                std::lock_guard<std::mutex> lock(mutex);
                asked.push_back(request.url);
            }
            const std::string plain = path.substr(0, path.find('?'));
            const auto slash = plain.find('/', 1);
            const std::string kind = plain.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            const std::string name = slash == std::string::npos ? "" : plain.substr(slash + 1);
            net::Response r = answer(404, "no such path", "text/plain");
            if (kind == "html") r = answer(200, "<html><body>Not a picture</body></html>", "text/html");
            if (kind == "held") doorOf(name)->pass();
            if (kind == "files" || kind == "held") {
                std::lock_guard<std::mutex> lock(mutex);
                auto file = files.find(name);
                r = file == files.end() ? answer(404, "no such file", "text/plain") : answer(200, file->second, typeOf(name));
            }
            r.url = request.url;
            return r;
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace recordedtest
