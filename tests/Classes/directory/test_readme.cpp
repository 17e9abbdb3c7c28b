// What a newcomer reads and runs first: the README's first screen holds the
// two commands, what they do, how long they take, how to limit the cores they
// use, the demo's user and password and where to read on; the run command
// builds only the program; the build script runs as many jobs as JOBS says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first `count` lines as one text.
std::string firstLines(const std::vector<std::string>& lines, size_t count) {
    std::string out;
    for (size_t i = 0; i < lines.size() && i < count; ++i) out += lines[i] + "\n";
    return out;
}

TEST(DemoReadmeTest, TheFirstScreenHoldsTheTwoCommandsAndWhereToReadOn) {
    const std::vector<std::string> readme = linesOf(testsupport::readFile(testsupport::sourceDir() + "/README.md"));
    ASSERT_GT(readme.size(), 40u);
    // A screen of a terminal or a web page: about 40 lines.
    const std::string screen = firstLines(readme, 40);
    // The two commands, each on a line of its own.
    EXPECT_NE(screen.find("\n    ./scripts/run"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n    ./scripts/test"), std::string::npos) << screen;
    // How long each takes on a fresh machine, and how to use fewer cores.
    EXPECT_NE(screen.find("minutes"), std::string::npos) << screen;
    EXPECT_NE(screen.find("JOBS="), std::string::npos) << screen;
    // The demo's user and password, and the identity's.
    EXPECT_NE(screen.find("user `demo`, password `demo`"), std::string::npos) << screen;
    EXPECT_NE(screen.find("`demo@zubrik.test`"), std::string::npos) << screen;
    // Where to read on: the architecture early.
    EXPECT_NE(screen.find("ARCHITECTURE.md"), std::string::npos) << screen;
    // Every figure filled in: no capitalised stand-in word such as RUN_TIME is left.
    EXPECT_FALSE(std::regex_search(screen, std::regex("\\b[A-Z]+_[A-Z_]+\\b"))) << screen;
}

TEST(DemoReadmeTest, TheRunCommandBuildsOnlyTheProgram) {
    const std::vector<std::string> run = linesOf(testsupport::readFile(testsupport::sourceDir() + "/scripts/run"));
    int builds = 0;
    for (const std::string& line : run) {
        if (line.find("scripts/build") == std::string::npos || line.find_first_not_of(' ') == line.find('#')) continue;
        ++builds;
        EXPECT_NE(line.find("--target zubrik"), std::string::npos) << line;
        EXPECT_EQ(line.find("--target", line.find("--target zubrik") + 1), std::string::npos) << line;
    }
    EXPECT_EQ(builds, 1);
}

// scripts/build with a stand-in cmake on the PATH that writes down how it was
// called: JOBS sets the jobs, --target the targets; a bad JOBS is refused.
TEST(DemoReadmeTest, TheBuildScriptRunsAsManyJobsAsJobsSaysAndOnlyTheTargetsNamed) {
    testsupport::TempDir dir;
    const std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    std::ofstream(bin + "/cmake") << "#!/bin/sh\necho \"$*\" >> " << testsupport::shellQuoted(dir.file("calls")) << "\n";
    ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0700), 0);
    const std::string build = dir.file("build");
    ASSERT_EQ(mkdir(build.c_str(), 0700), 0);
    std::ofstream(build + "/build.ninja") << "# configured\n";
    const std::string script = testsupport::sourceDir() + "/scripts/build";
    auto runBuild = [&](const std::string& jobs) {
        const std::string command = "env PATH=" + testsupport::shellQuoted(bin) + ":\"$PATH\" JOBS=" +
                                    testsupport::shellQuoted(jobs) + " bash " + testsupport::shellQuoted(script) + " " +
                                    testsupport::shellQuoted(build) + " --target zubrik -DCMAKE_BUILD_TYPE=Release 2>/dev/null";
        return std::system(command.c_str());
    };
    ASSERT_EQ(runBuild("2"), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("calls")), "--build " + build + " -j 2 --target zubrik\n");
    EXPECT_NE(runBuild("all of them"), 0);
    EXPECT_NE(runBuild("0"), 0);
    EXPECT_EQ(linesOf(testsupport::readFile(dir.file("calls"))).size(), 1u);
}

}  // namespace
