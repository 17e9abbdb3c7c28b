// zubrik-rpc dir: one call of the directory client from the command line.
#pragma once

#include <string>
#include <vector>

// The line `zubrik-rpc help` shows for the subcommand.
inline constexpr const char* kDirCommandSynopsis =
    "dir PATH-NAME [key=value ...] [--backup]\n"
    "                           run one directory-service call and print its JSON answer\n"
    "                           (run 'zubrik-rpc dir' for the names and their keys)";

// Runs `dir PATH-NAME [key=value ...]` (args without the word "dir").
// Exit status: 0 when the call was made (whatever the service answered),
// 1 when the client refused it (e.g. a plain-http host for an identity call),
// 2 for a usage error.
int runDirCommand(const std::vector<std::string>& args);
