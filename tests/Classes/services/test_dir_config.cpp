// DirectoryConfig: the configuration file, the environment, and the device
// identifier kept in the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/Files.h"
#include "services/DirectoryConfig.h"
#include "support/TestSupport.h"

namespace {

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    // The name is kept as a bare pointer, so it must outlive the object. The string literals
    // passed in this file do.
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the environment changes.
        if (old) old_ = old;
        had_ = old != nullptr;
        setenv(name, value, 1);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string. old_ is empty in
    // both cases, but the first must be removed again and the second put back.
    bool had_ = false;
};

class DirectoryConfigTest : public ::testing::Test {
protected:
    // tmp is a member, so it exists before SetUp and is destroyed after TearDown. The root
    // therefore stops pointing at the folder before the folder object goes away.
    void SetUp() override { core::Paths::setRoot(tmp.path()); }
    void TearDown() override { core::Paths::setRoot(""); }
    testsupport::TempDir tmp;
};

}  // namespace

// Hosts and key start empty, while the application id and the timeout have usable defaults. The
// parsing tests below count on "2" and 30.0 when the text leaves them out or gives a bad value.
TEST_F(DirectoryConfigTest, NothingIsBuiltIn) {
    DirectoryConfig c;
    EXPECT_EQ(c.primaryHost, "");
    EXPECT_EQ(c.backupHost, "");
    EXPECT_EQ(c.logHost, "");
    EXPECT_EQ(c.appKey, "");
    EXPECT_EQ(c.appID, "2");
    EXPECT_EQ(c.timeoutSeconds, 30.0);
}

TEST_F(DirectoryConfigTest, ParsesTheFile) {
    std::string warnings;
    DirectoryConfig c = DirectoryConfig::parse(
        "# the directory\n"
        "primary = https://dir.example.com/api//\n"
        "  backup=https://backup.example.com:8443\n"
        "log = HTTPS://log.example.com/\n"
        "app_key = ABCDEFGH12345678\n"
        "ca_file = /etc/zubrik/ca.pem\n"
        "timeout = 12.5\n"
        "unknown = ignored\n"
        "\n"
        "no equals sign\n",
        &warnings);
    // Both trailing slashes go but the path stays: "/api//" ends as "/api".
    EXPECT_EQ(c.primaryHost, "https://dir.example.com/api");
    EXPECT_EQ(c.backupHost, "https://backup.example.com:8443");
    // The scheme is accepted in capitals and stored in lower case.
    EXPECT_EQ(c.logHost, "https://log.example.com");
    EXPECT_EQ(c.appID, "2");
    EXPECT_EQ(c.appKey, "ABCDEFGH12345678");
    EXPECT_EQ(c.caFile, "/etc/zubrik/ca.pem");
    EXPECT_EQ(c.timeoutSeconds, 12.5);
    // Comments and blank lines count towards the line number: the "#" line is 1, the empty line is
    // 9, and the line without "=" is 10.
    EXPECT_NE(warnings.find("line 10"), std::string::npos) << warnings;
}

TEST_F(DirectoryConfigTest, BadValuesAreDroppedWithoutShowingTheKey) {
    struct Case {
        const char* line;
        const char* warnedKey;
    };
    // The timeouts 0 and 1000 fall outside the accepted range, while 12.5 and 3 pass in the other
    // tests. A URL is refused for its scheme, for a user and password in it, or for a query.
    const Case cases[] = {
        {"primary = ftp://dir.example.com", "primary"},
        {"backup = not a url", "backup"},
        {"log = https://user:pw@log.example.com", "log"},
        {"primary = https://dir.example.com/?x=1", "primary"},
        {"timeout = 0", "timeout"},
        {"timeout = 1000", "timeout"},
        {"timeout = fast", "timeout"},
    };
    for (const Case& k : cases) {
        std::string warnings;
        // The key comes first in the text, so a warning that echoed the input so far would show
        // it.
        DirectoryConfig c = DirectoryConfig::parse(std::string("app_key = SECRETKEY0000000\n") + k.line, &warnings);
        EXPECT_NE(warnings.find(k.warnedKey), std::string::npos) << k.line;
        EXPECT_EQ(warnings.find("SECRETKEY"), std::string::npos) << k.line;
        // No case holds a usable primary host or timeout, so both must still have their defaults,
        // whichever line was refused.
        EXPECT_EQ(c.primaryHost, "") << k.line;
        EXPECT_EQ(c.timeoutSeconds, 30.0) << k.line;
    }
    // The warnings pointer may be left out.
    DirectoryConfig c = DirectoryConfig::parse("app_key = SECRETKEY0000000\nprimary = https://d.example.com\n");
    EXPECT_EQ(c.describe().find("SECRETKEY"), std::string::npos);
    EXPECT_NE(c.describe().find("app_key=(set)"), std::string::npos);
    EXPECT_NE(c.describe().find("https://d.example.com"), std::string::npos);
}

TEST_F(DirectoryConfigTest, EnvironmentOverridesTheFile) {
    ASSERT_TRUE(core::createDirectories(core::Paths::config()).ok());
    ASSERT_TRUE(core::writeFileAtomic(core::Paths::config() + "/directory.conf",
                                      "primary = https://file.example.com\nlog = https://log.example.com\n"
                                      "app_key = FILEKEY000000000\n")
                    .ok());
    // This load must come before the EnvVar objects below, so that it shows the file's own values.
    DirectoryConfig fromFile = DirectoryConfig::load();
    EXPECT_EQ(fromFile.primaryHost, "https://file.example.com");
    EXPECT_EQ(fromFile.appKey, "FILEKEY000000000");

    EnvVar primary("ZB_DIRECTORY_PRIMARY", "https://127.0.0.1:4443/");
    EnvVar key("ZB_DIRECTORY_APP_KEY", "DEMOKEY000000000");
    EnvVar ca("ZB_DIRECTORY_CA_FILE", "/tmp/demo-ca.pem");
    EnvVar id("ZB_DIRECTORY_APP_ID", "7");
    EnvVar timeout("ZB_DIRECTORY_TIMEOUT", "3");
    DirectoryConfig c = DirectoryConfig::load();
    EXPECT_EQ(c.primaryHost, "https://127.0.0.1:4443");
    // Overriding works setting by setting: no variable names the log host, so the file's value
    // stands.
    EXPECT_EQ(c.logHost, "https://log.example.com");
    EXPECT_EQ(c.appKey, "DEMOKEY000000000");
    EXPECT_EQ(c.caFile, "/tmp/demo-ca.pem");
    EXPECT_EQ(c.appID, "7");
    EXPECT_EQ(c.timeoutSeconds, 3.0);

    // Another file by name.
    ASSERT_TRUE(core::writeFileAtomic(tmp.file("other.conf"), "backup = https://other.example.com\n").ok());
    // setenv copies the text, so the temporary string behind c_str() may end with this statement.
    EnvVar conf("ZB_DIRECTORY_CONF", tmp.file("other.conf").c_str());
    EXPECT_EQ(DirectoryConfig::load().backupHost, "https://other.example.com");
}

TEST_F(DirectoryConfigTest, CurrentIsReplaceable) {
    DirectoryConfig c;
    c.primaryHost = "https://a.example.com";
    DirectoryConfig::setCurrent(c);
    EXPECT_EQ(DirectoryConfig::current().primaryHost, "https://a.example.com");
    // The current configuration is shared by the whole process, so the default is put back for the
    // tests that follow.
    DirectoryConfig::setCurrent(DirectoryConfig());
    EXPECT_EQ(DirectoryConfig::current().primaryHost, "");
}

TEST_F(DirectoryConfigTest, DeviceIdentifierIsMadeOnceAndKept) {
    const std::string first = DirectoryConfig::deviceIdentifier();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[8], '-');
    EXPECT_EQ(DirectoryConfig::deviceIdentifier(), first);

    const std::string path = core::Paths::data() + "/device-id";
    ASSERT_TRUE(core::fileExists(path));
    // The file ends in a newline that the returned identifier does not have, so reading it back
    // has to strip it.
    EXPECT_EQ(testsupport::readFile(path), first + "\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file type bits from st_mode. What is left must be read and write for
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another data folder (another installation) gets its own identifier; the
    // first one is read back from its file afterwards.
    testsupport::TempDir other;
    // The identifier follows the current root. A value cached for the process without regard to
    // the folder would fail both checks below.
    core::Paths::setRoot(other.path());
    const std::string second = DirectoryConfig::deviceIdentifier();
    EXPECT_NE(second, first);
    core::Paths::setRoot(tmp.path());
    EXPECT_EQ(DirectoryConfig::deviceIdentifier(), first);
}

TEST_F(DirectoryConfigTest, DamagedIdentifierFileIsReplaced) {
    ASSERT_TRUE(core::createDirectories(core::Paths::data()).ok());
    const std::string path = core::Paths::data() + "/device-id";
    ASSERT_TRUE(core::writeFileAtomic(path, "not an identifier").ok());
    const std::string id = DirectoryConfig::deviceIdentifier();
    EXPECT_EQ(id.size(), 36u);
    // The replacement must also be written back, or the next call would meet the damaged text
    // again and make yet another identifier.
    EXPECT_EQ(testsupport::readFile(path), id + "\n");
}
