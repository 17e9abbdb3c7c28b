/*
 * Exercises core's path, file and lock calls against the real file system. The file tests build a
 * tree inside a TempDir, mostly with put and raw POSIX calls, run the core call and judge it by
 * its result or error code and by what is left on disk. Where a write or removal could harm
 * another file, the contents are read back through testsupport::readFile rather than core's own
 * reader. The Paths root, the environment and the injected write fault belong to the whole
 * process, so a test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/Files.h"
#include "support/TestSupport.h"

using testsupport::TempDir;

namespace {

// The stream closes on return, so the bytes are in the file before the caller's next step. An
// existing file is truncated, and the parent folder must already be there.
void put(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
}

// Uses lstat, so a link reports its own mode. The mask drops the file type but keeps setuid,
// setgid and sticky, so comparing with 0700u also shows that none of those is set.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// False for a missing path too, so EXPECT_FALSE(isLink(...)) holds after a removal as well as
// after a replacement. A dangling link still counts as a link.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may not survive the setenv
        // below. had_ tells a variable that was unset from one that was set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Not copied: the name must outlive this object, as the string literals used here do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(Paths, FoldersFollowXdgVariablesAndTheTestRoot) {
    // With an empty root the folders come from the environment.
    core::Paths::setRoot("");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/conf");
        // The trailing slash must not be doubled in the result.
        ScopedEnv cache("XDG_CACHE_HOME", "/somewhere/cache/");
        // A relative value counts as unset, so data() falls back to .local/share under HOME.
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(core::Paths::config(), "/somewhere/conf/zubrik");
        EXPECT_EQ(core::Paths::cache(), "/somewhere/cache/zubrik");
        EXPECT_EQ(core::Paths::data(), "/home/tester/.local/share/zubrik");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(core::Paths::config(), "/home/tester/.config/zubrik");
        EXPECT_EQ(core::Paths::cache(), "/home/tester/.cache/zubrik");
    }
    TempDir dir;
    core::Paths::setRoot(dir.path());
    EXPECT_EQ(core::Paths::config(), dir.path() + "/config");
    EXPECT_EQ(core::Paths::cache(), dir.path() + "/cache");
    EXPECT_EQ(core::Paths::data(), dir.path() + "/data");
    // The root would otherwise stay set for later tests in the same process.
    core::Paths::setRoot("");
}

TEST(SafeJoin, AcceptsOnlyOneCheckedComponent) {
    struct Case {
        // A std::string rather than a const char*, so that the last row can carry a NUL. It passes
        // the length 3, without which the text would end at "a" and be accepted.
        std::string component;
        bool ok;
    } cases[] = {
        {"abc", true},
        {"-1234567890", true},
        {".hidden", true},
        {"name with spaces", true},
        {"...", true},
        {"..", false},
        {".", false},
        {"", false},
        {"a/b", false},
        {"/etc", false},
        {"../x", false},
        {"x/", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto r = core::safeJoin("/base", c.component);
        EXPECT_EQ(r.ok(), c.ok) << "component: " << c.component;
        if (r.ok()) {
            EXPECT_EQ(*r, "/base/" + c.component);
        } else {
            EXPECT_EQ(r.error().code, EINVAL);
        }
    }
    // A base that ends in a slash gets no second one. An empty base is refused, since joining it
    // plainly would give "/x", a path at the root.
    EXPECT_EQ(*core::safeJoin("/base/", "x"), "/base/x");
    EXPECT_FALSE(core::safeJoin("", "x").ok());
}

TEST(Files, CreateDirectoriesWithModes) {
    TempDir dir;
    std::string priv = dir.file("a/b/c");
    ASSERT_TRUE(core::createDirectories(priv).ok());
    EXPECT_TRUE(core::isDirectory(priv));
    // The default access is private for the levels made on the way too, not just for the last
    // folder.
    EXPECT_EQ(modeOf(dir.file("a")), 0700u);
    EXPECT_EQ(modeOf(priv), 0700u);
    EXPECT_TRUE(core::createDirectories(priv).ok());  // already there

    std::string shared = dir.file("s/t");
    ASSERT_TRUE(core::createDirectories(shared, core::Access::Shared).ok());
    EXPECT_EQ(modeOf(shared), 0755u);

    put(dir.file("file"), "x");
    // A regular file in the middle of the path is reported, not replaced.
    auto through = core::createDirectories(dir.file("file/sub"));
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error().code, ENOTDIR);
}

TEST(Files, AtomicWriteAndCappedRead) {
    TempDir dir;
    std::string path = dir.file("record");
    // Seven bytes: three, a NUL and three more. The explicit length keeps the string from ending
    // at "one", so the read below shows that content is handled as bytes.
    ASSERT_TRUE(core::writeFileAtomic(path, std::string("one\0two", 7)).ok());
    EXPECT_EQ(modeOf(path), 0600u);
    auto read = core::readFile(path, 100);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, std::string("one\0two", 7));

    // The replacement takes the access of this call, not the mode of the file it replaces: 0600
    // becomes 0644.
    ASSERT_TRUE(core::writeFileAtomic(path, "replaced", core::Access::Shared).ok());
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(*core::readFile(path, 8), "replaced");

    // The cap is inclusive. "replaced" has 8 bytes, so a cap of 8 reads it whole, while 7 fails
    // with EFBIG instead of returning a shortened text.
    auto capped = core::readFile(path, 7);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().code, EFBIG);
    EXPECT_EQ(capped.error().domain, core::kFilesErrorDomain);

    // Nothing but the file stays in the folder.
    EXPECT_EQ(*core::listDirectory(dir.path()), std::vector<std::string>{"record"});

    EXPECT_EQ(core::readFile(dir.file("missing"), 10).error().code, ENOENT);
    EXPECT_FALSE(core::readFile(dir.path(), 10).ok());
    // Missing parent folders are an error here; the write doesn't create them.
    EXPECT_FALSE(core::writeFileAtomic(dir.file("no/such/folder/x"), "x").ok());
}

// What a read does with each kind of entry: the program's own files refuse a
// link; nothing waits on a pipe.
TEST(Files, ReadTakesRegularFilesAndRefusesLinksWhenAsked) {
    TempDir dir;
    put(dir.file("plain"), "plain text");
    ASSERT_EQ(::symlink(dir.file("plain").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    // Nobody opens the other end, so a read that waited for a writer would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        core::Links links;
        const char* read;  // nullptr: refused with `error`
        int error;
    };
    // When links are refused, the target plays no part: a good link and a dangling one both give
    // ELOOP. When they are followed, the dangling one gives the ENOENT of its missing target.
    const Case cases[] = {
        {"plain", core::Links::Follow, "plain text", 0},
        {"plain", core::Links::Refuse, "plain text", 0},
        {"link", core::Links::Follow, "plain text", 0},
        {"link", core::Links::Refuse, nullptr, ELOOP},
        {"dangling", core::Links::Follow, nullptr, ENOENT},
        {"dangling", core::Links::Refuse, nullptr, ELOOP},
        {"pipe", core::Links::Follow, nullptr, EINVAL},
        {"pipe", core::Links::Refuse, nullptr, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == core::Links::Refuse ? " refusing links" : " following links"));
        auto got = core::readFile(dir.file(c.name), 100, c.links);
        if (c.read) {
            ASSERT_TRUE(got.ok()) << got.error().message;
            EXPECT_EQ(*got, c.read);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().code, c.error) << got.error().message;
        }
    }
    EXPECT_EQ(core::readFile(dir.path(), 10, core::Links::Refuse).error().code, EISDIR);
}

TEST(Files, AtomicWriteReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    put(dir.file("outside"), "precious");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("link").c_str()), 0);
    // The new file takes over the name itself, so the link disappears and the file it pointed to
    // keeps its bytes.
    ASSERT_TRUE(core::writeFileAtomic(dir.file("link"), "new").ok());
    EXPECT_EQ(testsupport::readFile(dir.file("outside")), "precious");
    EXPECT_FALSE(isLink(dir.file("link")));
    EXPECT_EQ(testsupport::readFile(dir.file("link")), "new");
}

TEST(Files, InterruptedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("data.plist");
    ASSERT_TRUE(core::writeFileAtomic(path, "old content").ok());

    core::setWriteFaultForTesting(core::WriteFault::CrashAfterPartialWrite);
    auto crashed = core::writeFileAtomic(path, "new content that never fully lands");
    // The fault stays in force until it is cleared, so it is cleared before anything else is
    // written or checked.
    core::setWriteFaultForTesting(core::WriteFault::None);
    EXPECT_FALSE(crashed.ok());
    EXPECT_EQ(testsupport::readFile(path), "old content");
    EXPECT_EQ(core::listDirectory(dir.path())->size(), 2u);  // the leftover temporary file

    // Takes the path of the real file, not that of the temporary one, and must leave the real file
    // alone.
    core::removeLeftoverTemporaries(path);
    EXPECT_EQ(*core::listDirectory(dir.path()), std::vector<std::string>{"data.plist"});

    // Unlike the simulated crash, a failed rename returns through the writer's own cleanup, so no
    // temporary file may remain.
    core::setWriteFaultForTesting(core::WriteFault::RenameFails);
    auto renameFailed = core::writeFileAtomic(path, "other");
    core::setWriteFaultForTesting(core::WriteFault::None);
    EXPECT_FALSE(renameFailed.ok());
    EXPECT_EQ(testsupport::readFile(path), "old content");
    EXPECT_EQ(*core::listDirectory(dir.path()), std::vector<std::string>{"data.plist"});
}

TEST(Files, SizeDatesExistenceAndListing) {
    TempDir dir;
    put(dir.file("b"), "12345");
    put(dir.file("a"), "");
    ASSERT_TRUE(core::createDirectories(dir.file("c")).ok());
    // The names come back sorted: "b" was created before "a".
    EXPECT_EQ(*core::listDirectory(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(*core::fileSize(dir.file("b")), 5u);
    EXPECT_TRUE(core::fileExists(dir.file("a")));
    EXPECT_FALSE(core::isDirectory(dir.file("a")));
    EXPECT_TRUE(core::isDirectory(dir.file("c")));
    EXPECT_FALSE(core::fileExists(dir.file("zzz")));
    EXPECT_FALSE(core::fileSize(dir.file("zzz")).ok());
    EXPECT_FALSE(core::listDirectory(dir.file("zzz")).ok());

    ASSERT_TRUE(core::setModificationDate(dir.file("b"), 1234567890.25).ok());
    auto date = core::modificationDate(dir.file("b"));
    ASSERT_TRUE(date.ok());
    // Shows that the fraction of a second survives. Near 1234567890 neighbouring doubles lie about
    // 2.4e-7 apart, so 1e-6 allows a few steps of rounding.
    EXPECT_NEAR(*date, 1234567890.25, 1e-6);
    EXPECT_FALSE(core::setModificationDate(dir.file("zzz"), 1).ok());

    ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
    // Existence is judged by the link's target, so a dangling link doesn't exist for fileExists
    // even though the folder has an entry for it.
    EXPECT_FALSE(core::fileExists(dir.file("dangling")));
}

TEST(Files, RemoveFileRemovesLinksNotTargets) {
    TempDir dir;
    put(dir.file("target"), "keep");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_TRUE(core::removeFile(dir.file("link")).ok());
    EXPECT_FALSE(isLink(dir.file("link")));
    EXPECT_EQ(testsupport::readFile(dir.file("target")), "keep");
    EXPECT_TRUE(core::removeFile(dir.file("link")).ok());  // nothing left: fine
    ASSERT_TRUE(core::createDirectories(dir.file("folder")).ok());
    // A folder is refused even when it is empty; removeTree is the call for those.
    EXPECT_FALSE(core::removeFile(dir.file("folder")).ok());
}

TEST(Files, RemoveTreeNeverFollowsLinksOutOfItsBase) {
    TempDir dir;
    std::string outside = dir.file("outside");
    ASSERT_TRUE(core::createDirectories(outside + "/deep").ok());
    put(outside + "/keep.txt", "keep");
    put(outside + "/deep/keep2.txt", "keep");

    std::string tree = dir.file("tree");
    ASSERT_TRUE(core::createDirectories(tree + "/a/b/c").ok());
    put(tree + "/a/file", "x");
    put(tree + "/a/b/c/file", "y");
    // Links to a folder and to a file, at different depths. A removal that walked through either
    // would destroy the files checked below.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (tree + "/a/b/filelink").c_str()), 0);
    ASSERT_EQ(::symlink("../../outside", (tree + "/relative").c_str()), 0);

    ASSERT_TRUE(core::removeTree(tree).ok());
    EXPECT_FALSE(core::fileExists(tree));
    EXPECT_EQ(testsupport::readFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(testsupport::readFile(outside + "/deep/keep2.txt"), "keep");

    // A base that is itself a link: only the link goes.
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("baselink").c_str()), 0);
    ASSERT_TRUE(core::removeTree(dir.file("baselink")).ok());
    // The link went with the call above, so this one meets a missing name with a trailing slash,
    // which still counts as success.
    ASSERT_TRUE(core::removeTree(dir.file("baselink/")).ok());
    EXPECT_FALSE(isLink(dir.file("baselink")));
    EXPECT_EQ(testsupport::readFile(outside + "/keep.txt"), "keep");

    // The trailing slash would make a link count as its target folder.
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("baselink2").c_str()), 0);
    ASSERT_TRUE(core::removeTree(dir.file("baselink2") + "/").ok());
    EXPECT_EQ(testsupport::readFile(outside + "/deep/keep2.txt"), "keep");

    EXPECT_TRUE(core::removeTree(dir.file("missing")).ok());
    // Refused are an empty path, the root, and paths that end in a dot component. "a/.." would
    // name the folder that holds "a", not something inside it.
    for (const char* refused : {"", "/", "a/..", "."}) EXPECT_FALSE(core::removeTree(refused).ok()) << refused;
}

TEST(Files, RemoveTreeOfAFileOrAnEmptyFolder) {
    TempDir dir;
    put(dir.file("single"), "x");
    EXPECT_TRUE(core::removeTree(dir.file("single")).ok());
    EXPECT_FALSE(core::fileExists(dir.file("single")));
    ASSERT_TRUE(core::createDirectories(dir.file("empty")).ok());
    EXPECT_TRUE(core::removeTree(dir.file("empty")).ok());
    EXPECT_FALSE(core::fileExists(dir.file("empty")));
}

// A second holder of a file's lock (another open of the file, as another
// process makes) is refused at once while the first holds it, and takes it
// once the first has let go. A link in the lock's place is refused.
TEST(FileLock, OneHolderAtATime) {
    TempDir tmp;
    const std::string path = tmp.file("program.lock");
    auto first = core::FileLock::tryLock(path);
    ASSERT_TRUE(first.ok()) << first.error().message;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto second = core::FileLock::tryLock(path);
    ASSERT_FALSE(second.ok());
    EXPECT_TRUE(second.error().is(core::kFilesErrorDomain, EWOULDBLOCK)) << second.error().message;
    // Lets go of the lock while `first` is still in scope, so that the third attempt can succeed.
    first.value().reset();
    auto third = core::FileLock::tryLock(path);
    EXPECT_TRUE(third.ok());

    const std::string link = tmp.file("link.lock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // `third` still holds the file behind this link, so an attempt made through the link would
    // report EWOULDBLOCK. ELOOP shows that the link itself was the reason.
    auto linked = core::FileLock::tryLock(link);
    ASSERT_FALSE(linked.ok());
    EXPECT_TRUE(linked.error().is(core::kFilesErrorDomain, ELOOP)) << linked.error().message;
}
