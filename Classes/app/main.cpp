// zubrik: the forum reader.
//
// Until the screens exist, the program connects to the forum it is given (the
// demo forum by default, through scripts/run), asks its connector for the
// configuration and the forum tree, and prints what it answered.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Value.h"
#include "net/Http.h"
#include "services/ShellState.h"
#include "services/XMLRPCEncoder.h"
#include "services/XMLRPCResponse.h"

namespace {

core::Result<core::Value> call(const std::string& connector, const std::string& method) {
    XMLRPCEncoder encoder;
    encoder.setMethodWithObjects(method, std::nullopt);
    net::Request request;
    request.method = "POST";
    request.url = connector;
    request.headers.add("Content-Type", "text/xml");
    request.headers.add("Plexo_id", "2");
    request.headers.add("plexoid", "2");
    request.body = encoder.source();
    ZB_TRY(net::Response answer, net::perform(request));
    XMLRPCResponse response(std::move(answer.body));
    if (response.isParseError()) return core::Error("zubrik", 2203, "The forum's answer could not be read.");
    if (response.isFault())
        return core::Error("zubrik", response.code().integerValue(), response.fault().stringValue());
    return response.object();
}

std::string text(const core::Value& v) {
    auto s = ShellState::getStrFromData(v);
    return s ? *s : std::string();
}

void printForums(const core::Value& nodes, int depth) {
    for (const auto& node : nodes.items()) {
        std::printf("%*s- %s\n", depth * 2, "", text(node["forum_name"]).c_str());
        printForums(node["child"], depth + 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string forum;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--forum") == 0 && i + 1 < argc) forum = argv[++i];
    }
    if (forum.empty()) {
        std::fprintf(stderr, "usage: zubrik --forum URL\n");
        return 2;
    }
    if (forum.back() != '/') forum += '/';
    const std::string connector = forum + "plexo/plexo.php";

    auto config = call(connector, "get_config");
    if (!config.ok()) {
        std::fprintf(stderr, "Cannot connect to forum: %s\n", config.error().message.c_str());
        return 1;
    }
    std::printf("Connected to %s\n", forum.c_str());
    std::printf("  system %s, API level %lld, open: %s\n", text((*config)["version"]).c_str(),
                static_cast<long long>((*config)["api_level"].integerValue()),
                (*config)["is_open"].boolValue() ? "yes" : "no");
    auto tree = call(connector, "get_forum");
    if (!tree.ok()) {
        std::fprintf(stderr, "get_forum failed: %s\n", tree.error().message.c_str());
        return 1;
    }
    std::printf("Forums:\n");
    printForums(*tree, 1);
    return 0;
}
