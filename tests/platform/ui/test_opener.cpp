// Handing addresses to the desktop: the scheme allow-list, malformed
// addresses, the test hook, and a real start of a fake xdg-open that proves
// the address travels as one argument, never through a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "OpenerRecorder.h"
#include "support/TestSupport.h"
#include "ui/Opener.h"

TEST(Opener, OnlyWebAndMailAddressesLeave) {
    uitest::OpenerRecorder recorder;
    struct Case {
        const char* url;
        int code;  // 0: opened
    } cases[] = {
        {"http://example.com/", 0},
        {"HTTPS://example.com/a?b=c#d", 0},
        {"https://user@example.com:8443/x", 0},
        {"mailto:someone@example.com?subject=Hi", 0},
        {"MailTo:someone@example.com", 0},
        {"ftp://example.com/f", ui::kOpenerRefusedScheme},
        {"file:///etc/passwd", ui::kOpenerRefusedScheme},
        {"javascript:alert(1)", ui::kOpenerRefusedScheme},
        {"tel:+1234", ui::kOpenerRefusedScheme},
        {"zb://screen", ui::kOpenerRefusedScheme},
        {"example.com", ui::kOpenerRefusedScheme},
        {"", ui::kOpenerRefusedScheme},
        {"http:example.com", ui::kOpenerMalformed},
        {"http:///path", ui::kOpenerMalformed},
        {"https://:80/", ui::kOpenerMalformed},
        {"https://user@/", ui::kOpenerMalformed},
        {"mailto:", ui::kOpenerMalformed},
        {"http://exa mple.com/", ui::kOpenerMalformed},
        {"http://example.com/\n--help", ui::kOpenerMalformed},
        {"http://example.com/\x7f", ui::kOpenerMalformed},
    };
    size_t expectedOpened = 0;
    for (const auto& c : cases) {
        core::Status status = ui::openExternalURL(c.url);
        EXPECT_EQ(ui::canOpenExternalURL(c.url), c.code == 0) << c.url;
        if (c.code == 0) {
            EXPECT_TRUE(status.ok()) << c.url;
            ++expectedOpened;
            ASSERT_EQ(recorder.opened.size(), expectedOpened);
            EXPECT_EQ(recorder.opened.back(), c.url);
        } else {
            ASSERT_FALSE(status.ok()) << c.url;
            EXPECT_EQ(status.error().domain, ui::kOpenerErrorDomain);
            EXPECT_EQ(status.error().code, c.code) << c.url;
        }
    }
    EXPECT_EQ(recorder.opened.size(), expectedOpened);
}

TEST(Opener, WithoutAHandlerNothingOpens) {
    testsupport::TempDir empty;
    testsupport::ScopedEnv path("PATH", empty.path() + ":relative/bin");
    EXPECT_FALSE(ui::canOpenExternalURL("https://example.com/"));
    core::Status status = ui::openExternalURL("https://example.com/");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ui::kOpenerNoHandler);
}

TEST(Opener, TheAddressIsOneArgumentOfTheHandler) {
    testsupport::TempDir dir;
    const std::string out = dir.file("args.txt");
    const std::string marker = dir.file("shell-ran");
    {
        std::ofstream script(dir.file("xdg-open"));
        // Writes each argument on a line of its own.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out << "'; done\n";
    }
    ASSERT_EQ(::chmod(dir.file("xdg-open").c_str(), 0700), 0);
    testsupport::ScopedEnv path("PATH", dir.path());
    ASSERT_TRUE(ui::canOpenExternalURL("https://example.com/"));

    // A shell would run the substitution and split at the semicolon.
    const std::string url = "https://example.com/$(touch${IFS}" + marker + ");x=`id`&y='1'";
    core::Status status = ui::openExternalURL(url);
    ASSERT_TRUE(status.ok()) << status.error().describe();
    std::string written;
    for (int i = 0; i < 200 && written.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        written = testsupport::readFile(out);
    }
    EXPECT_EQ(written, url + "\n");
    struct stat st;
    EXPECT_NE(::stat(marker.c_str(), &st), 0);
}
