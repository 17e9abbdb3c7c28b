// zubrik-rpc: the forum connector's XML-RPC documents from the command line.
//
//   zubrik-rpc encode METHOD [PARAMS]   print the methodCall document; PARAMS is a
//                                       JSON array (see services/XMLRPCJson.h)
//   zubrik-rpc decode                   read a methodResponse from standard input and
//                                       print {"fault":B,"parseError":B,"value":V}
//                                       (or "error":{"code":N,"message":"..."})
//
//   zubrik-rpc call ... | dir ...       run by zubrik-rpc-net from this program's folder
//
// Exit status: 0 on success (decode: whenever the input was read and the answer
// written), 1 when the input could not be read or the output not written, 2 for a
// usage error or bad arguments.
//
// This program reads and writes the wire format only and links nothing else; the
// call and dir commands need the service clients (network, keychain, caches with
// their image decoding) and live in zubrik-rpc-net, which takes over the process.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CallCommand.h"
#include "DirCommand.h"
#include "Terminal.h"
#include "json/JsonWriter.h"
#include "services/XMLRPCEncoder.h"
#include "services/XMLRPCJson.h"
#include "services/XMLRPCResponse.h"

namespace {

using Args = std::vector<std::string>;

int usageError(const std::string& message) {
    std::cerr << "zubrik-rpc: " << rpctool::terminalText(message) << "\n(run 'zubrik-rpc help' for usage)\n";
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

// Decoding takes about twice the answer's size in fresh memory, and a cold run on
// a large answer spends much of its time in page faults on it, one per 4 KB, where
// faults are dear (virtual machines: half the run on an 8 MB answer). So the heap
// grows by 64 MB at once (address space: pages are taken as they are touched),
// blocks up to 32 MB come from it (the answer's bytes, expat's buffer), and the
// kernel is asked to back it with 2 MB pages. Hints only: a refusal changes
// nothing but the time.
void heapOnHugePages() {
    constexpr uintptr_t kHuge = 2u << 20;
    constexpr int kHeap = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
    mallopt(M_TRIM_THRESHOLD, 2 * kHeap);
    mallopt(M_TOP_PAD, kHeap);
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile grow = malloc(1 << 20);  // more than the heap has left: it grows now
    free(grow);
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t begin = (before + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = after & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Standard input, read in large blocks (a file's size is known up front).
std::optional<std::string> readStandardInput() {
    constexpr size_t kBlock = 64 * 1024;
    std::string input;
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        input.reserve(static_cast<size_t>(st.st_size) + kBlock);  // the last block's room too
    for (;;) {
        const size_t had = input.size();
        input.resize(had + kBlock);
        const size_t got = std::fread(input.data() + had, 1, kBlock, stdin);
        input.resize(had + got);
        if (got < kBlock) break;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return input;
}

// {"fault":B,"parseError":B,"value":V} or {"fault":B,"parseError":true,"error":{...}}.
void writeResponse(json::Writer& out, const XMLRPCResponse& r) {
    out.beginObject();
    out.key("fault");
    out.boolean(r.isFault());
    out.key("parseError");
    out.boolean(r.isParseError());
    if (r.isParseError()) {
        out.key("error");
        out.beginObject();
        out.key("code");
        out.integer(r.parseError().code);
        out.key("message");
        out.string(r.parseError().message);
        out.endObject();
    } else {
        out.key("value");
        XMLRPCJson::write(out, r.object());
    }
    out.endObject();
    out.raw("\n");
}

int runDecode(const Args& args) {
    if (!args.empty()) return usageError("decode takes no arguments (the answer comes on standard input)");
    heapOnHugePages();
    std::optional<std::string> input = readStandardInput();
    if (!input) {
        std::cerr << "zubrik-rpc: cannot read standard input\n";
        return 1;
    }
    XMLRPCResponse response(std::move(*input));
    std::cout.flush();
    json::Writer out(stdout);
    out.setEscapeTerminalControls(true);
    writeResponse(out, response);
    if (!out.flush()) {
        std::cerr << "zubrik-rpc: cannot write standard output\n";
        return 1;
    }
    return 0;
}

// The folder this program was started from.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

// Replaces this process with zubrik-rpc-net COMMAND ARGS (same input, output and
// environment); returns only when that cannot be started.
int runInNetTool(const char* command, const Args& args) {
    std::string exe = ownFolder() + "/zubrik-rpc-net";
    std::vector<std::string> words{exe, command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::cout.flush();
    execv(exe.c_str(), argv.data());
    std::cerr << "zubrik-rpc: cannot run " << exe << ": " << std::strerror(errno) << "\n";
    return 1;
}

int runCall(const Args& args) { return runInNetTool("call", args); }
int runDir(const Args& args) { return runInNetTool("dir", args); }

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
    {"dir", kDirCommandSynopsis, runDir},
    {"call", kCallCommandSynopsis, runCall},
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
