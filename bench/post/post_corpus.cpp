// Writes the benchmark's bodies into a folder, for the comparison with a
// JavaScript BBCode parser (bench/post/bbob-compare).
#include <cstdio>
#include <fstream>
#include <string>

#include "PostCorpus.h"

// Needs exactly one argument, a folder that already exists, since opening a file stream creates no
// folders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: post_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto write = [&](const std::string& name, const std::string& body) {
        // Binary mode writes the bytes unchanged, and the temporary stream closes its file at the
        // end of the statement.
        std::ofstream(dir + "/" + name, std::ios::binary) << body;
    };
    const auto posts = postcorpus::typicalPosts(100);
    for (size_t i = 0; i < posts.size(); ++i) write("typical-" + std::to_string(i) + ".txt", posts[i]);
    // This size and the next two match the largest arguments of the same bodies in the benchmark.
    write("unclosed-60000.txt", postcorpus::unclosedTags(60000));
    write("smilies-20000.txt", postcorpus::smileyCodes(20000));
    write("links-130000.txt", postcorpus::links(130000));
    write("mixed.txt", postcorpus::mixedHostile());
    write("hostile-60000.txt", postcorpus::hostile60000());
    return 0;
}
