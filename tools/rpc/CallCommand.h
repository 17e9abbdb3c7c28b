// zubrik-rpc call: one connector call through the forum call facade.
#pragma once

#include <string>
#include <vector>

// The line `zubrik-rpc help` shows for the subcommand.
inline constexpr const char* kCallCommandSynopsis =
    "call --forum URL [--user NAME --password PW] [--profile DIR] METHOD [PARAMS]\n"
    "                           run one connector call as the program would and print\n"
    "                           {\"value\":V} or {\"error\":{...}}; alerts go to standard error\n"
    "                           (--password - reads the password from standard input)";

// Runs `call --forum URL [--user NAME --password PW] [--profile DIR] METHOD
// [PARAMS]` (args without the word "call"). Exit status: 0 when the call
// answered, 1 on an error value, 2 for a usage error.
int runCallCommand(const std::vector<std::string>& args);
