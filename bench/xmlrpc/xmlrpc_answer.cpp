// xmlrpc_answer [POSTS]: writes the benchmarks' get_thread answer of POSTS posts
// (default 700, about 8 MB) to standard output, for timing whole programs on it
// (bench/xmlrpc/decode-tool).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ThreadAnswer.h"

int main(int argc, char** argv) {
    const int posts = argc > 1 ? std::atoi(argv[1]) : 700;
    if (posts <= 0) {
        std::fprintf(stderr, "usage: xmlrpc_answer [POSTS]\n");
        return 2;
    }
    const std::string doc = benchanswer::threadAnswer(posts);
    return std::fwrite(doc.data(), 1, doc.size(), stdout) == doc.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
