// zubrik-rpc: the forum connector's XML-RPC documents from the command line.
//
//   zubrik-rpc encode METHOD [PARAMS]   print the methodCall document; PARAMS is a
//                                       JSON array (see services/XMLRPCJson.h)
//   zubrik-rpc decode                   read a methodResponse from standard input and
//                                       print {"fault":B,"parseError":B,"value":V}
//                                       (or "error":{"code":N,"message":"..."})
//
// Exit status: 0 on success (decode: whenever the input was read), 1 when the input
// could not be read, 2 for a usage error or bad arguments.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CallCommand.h"
#include "DirCommand.h"
#include "json/Json.h"
#include "services/XMLRPCEncoder.h"
#include "services/XMLRPCJson.h"
#include "services/XMLRPCResponse.h"

namespace {

using Args = std::vector<std::string>;

int usageError(const std::string& message) {
    std::cerr << "zubrik-rpc: " << message << "\n(run 'zubrik-rpc help' for usage)\n";
    return 2;
}

int runEncode(const Args& args) {
    if (args.empty() || args.size() > 2) return usageError("encode takes METHOD and an optional PARAMS array");
    std::optional<std::vector<core::Value>> params;
    if (args.size() == 2) {
        core::Result<core::Value> v = XMLRPCJson::parse(args[1]);
        if (!v.ok()) return usageError("PARAMS: " + v.error().message);
        if (!v->isArray()) return usageError("PARAMS must be a JSON array");
        params = v->items();
    }
    XMLRPCEncoder encoder;
    encoder.setMethodWithObjects(args[0], std::move(params));
    std::cout << encoder.source() << "\n";
    return std::cout.good() ? 0 : 1;
}

core::Value describeResponse(const XMLRPCResponse& r) {
    core::Value out = core::Value::dict();
    out.set("fault", r.isFault());
    out.set("parseError", r.isParseError());
    if (r.isParseError()) {
        core::Value err = core::Value::dict();
        err.set("code", r.parseError().code);
        err.set("message", r.parseError().message);
        out.set("error", std::move(err));
    } else {
        out.set("value", XMLRPCJson::toJsonValue(r.object()));
    }
    return out;
}

int runDecode(const Args& args) {
    if (!args.empty()) return usageError("decode takes no arguments (the answer comes on standard input)");
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::cerr << "zubrik-rpc: cannot read standard input\n";
        return 1;
    }
    XMLRPCResponse response(std::move(input));
    std::cout << json::toJson(describeResponse(response)) << "\n";
    return 0;
}

int runHelp(const Args&);

struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const Args& args);
};

// The subcommands, in the order help lists them.
const Command kCommands[] = {
    {"encode", "encode METHOD [PARAMS]   print the methodCall document (PARAMS: a JSON array;\n"
               "                           {\"$date\":\"2013-03-05T09:04:07\"} and {\"$base64\":\"...\"} give\n"
               "                           dates (local time) and data)",
     runEncode},
    {"decode", "decode                   read a methodResponse on standard input and print it as JSON",
     runDecode},
    {"dir", kDirCommandSynopsis, runDirCommand},
    {"call", kCallCommandSynopsis, runCallCommand},
    {"help", "help                     show this text", runHelp},
};

int runHelp(const Args&) {
    std::cout << "usage: zubrik-rpc COMMAND [ARGS]\n\n";
    for (const Command& c : kCommands) std::cout << "  " << c.synopsis << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        runHelp({});
        return 2;
    }
    const std::string_view name = argv[1];
    for (const Command& c : kCommands) {
        if (name == c.name) return c.run(Args(argv + 2, argv + argc));
    }
    return usageError("unknown command '" + std::string(name) + "'");
}
