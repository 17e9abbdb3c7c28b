/*
 * Runs fake HTTP and HTTPS servers from a script on first use and offers shortcuts for talking to
 * them. Each server is a function-local static passed through started(), so asking for a server or
 * for one of its URLs is enough to bring it up. Both TLS servers and testCaFile() draw on one
 * certificate folder made by tls(). Trouble is recorded as a test failure while the caller still
 * gets an object back, so the calling test goes on running.
 */
#include "NetTestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "json/Json.h"

namespace nettest {
namespace {

std::string script() { return testsupport::FakeServer::fakesDir() + "/httpd.py"; }

struct Tls {
    testsupport::TempDir dir;
    bool made = false;
};

// Made once per program into a temporary folder that is removed at exit.
Tls& tls() {
    static Tls t;
    // Initialising this static runs the script a single time, even if several threads call first.
    // It must come after t, which the lambda writes to.
    static bool once = [] {
        std::string cmd = "bash '" + testsupport::FakeServer::fakesDir() + "/tls/make-ca.sh' '" + t.dir.path() + "'";
        t.made = std::system(cmd.c_str()) == 0;
        return true;
    }();
    (void)once;
    return t;
}

testsupport::FakeServer& started(testsupport::FakeServer& s, const std::vector<std::string>& args) {
    if (!s.running()) {
        bool ok = s.start(script(), args);
        if (!ok) ADD_FAILURE() << "fake server did not start: " << s.error();
    }
    return s;
}

}  // namespace

testsupport::FakeServer& httpServer() {
    static testsupport::FakeServer server;
    return started(server, {});
}

testsupport::FakeServer& tlsServer() {
    static testsupport::FakeServer server;
    Tls& t = tls();
    if (!t.made) ADD_FAILURE() << "make-ca.sh failed";
    return started(server, {"--tls", t.dir.file("server.pem"), t.dir.file("server.key")});
}

testsupport::FakeServer& tlsWrongNameServer() {
    static testsupport::FakeServer server;
    Tls& t = tls();
    return started(server, {"--tls", t.dir.file("server.pem"), t.dir.file("server.key"), "--host", "127.0.0.2"});
}

const std::string& testCaFile() {
    // Asking for the path makes the certificates first, so this can be called before either TLS
    // server is up.
    static std::string path = tls().dir.file("ca.pem");
    return path;
}

std::string httpUrl(const std::string& path) { return httpServer().baseUrl() + path; }
std::string httpsUrl(const std::string& path) { return tlsServer().baseUrl("https") + path; }

core::Value parseJson(const std::string& body) {
    auto v = json::parse(body);
    if (!v) {
        ADD_FAILURE() << v.error().describe();
        return {};
    }
    return *v;
}

core::Value getJson(const std::string& url) {
    net::Request r;
    r.url = url;
    auto res = net::perform(r);
    if (!res) {
        ADD_FAILURE() << res.error().describe();
        return {};
    }
    return parseJson(res->body);
}

core::Value stats() { return getJson(httpUrl("/stats")); }

int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(fd);  // bound, never listened: connections are refused
    return port;
}

}  // namespace nettest
