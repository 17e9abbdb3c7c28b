// zubrik-rpc-net: the call and dir commands of zubrik-rpc, which hands them to this
// program (in the same folder) so that it links the service clients only when they
// are used. `zubrik-rpc-net call ...` is `zubrik-rpc call ...`.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "CallCommand.h"
#include "DirCommand.h"

int main(int argc, char** argv) {
    const std::string_view name = argc >= 2 ? argv[1] : "";
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (name == "call") return runCallCommand(args);
    if (name == "dir") return runDirCommand(args);
    std::cerr << "usage: zubrik-rpc-net call|dir ARGS (the call and dir commands of zubrik-rpc; run "
                 "'zubrik-rpc help')\n";
    return 2;
}
