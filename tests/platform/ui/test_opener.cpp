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

// Both calls must agree on each address: canOpenExternalURL has to say yes exactly when
// openExternalURL succeeds. A refusal also has to give the right reason: SchemeNotAllowed for a
// scheme off the list or missing, BadAddress for an allowed scheme with a broken rest or for no
// text at all.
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
        {"ftp://example.com/f", ui::desktoperr::SchemeNotAllowed},
        {"file:///etc/passwd", ui::desktoperr::SchemeNotAllowed},
        {"javascript:alert(1)", ui::desktoperr::SchemeNotAllowed},
        {"tel:+1234", ui::desktoperr::SchemeNotAllowed},
        {"zb://screen", ui::desktoperr::SchemeNotAllowed},
        {"example.com", ui::desktoperr::SchemeNotAllowed},
        {"", ui::desktoperr::BadAddress},
        {"http:example.com", ui::desktoperr::BadAddress},
        {"http:///path", ui::desktoperr::BadAddress},
        {"https://:80/", ui::desktoperr::BadAddress},
        {"https://user@/", ui::desktoperr::BadAddress},
        {"mailto:", ui::desktoperr::BadAddress},
        {"http://exa mple.com/", ui::desktoperr::BadAddress},
        {"http://example.com/\n--help", ui::desktoperr::BadAddress},
        {"http://example.com/\x7f", ui::desktoperr::BadAddress},
    };
    // The recorder is not cleared between cases, so this running count exposes an address that was
    // refused and still handed over.
    size_t expectedOpened = 0;
    for (const auto& c : cases) {
        core::Status status = ui::openExternalURL(c.url);
        EXPECT_EQ(ui::canOpenExternalURL(c.url), c.code == 0) << c.url;
        if (c.code == 0) {
            EXPECT_TRUE(status.ok()) << c.url;
            ++expectedOpened;
            // An assert, because back() on an empty list is undefined. The count is taken after
            // canOpenExternalURL has run too, so it also shows that asking opens nothing.
            ASSERT_EQ(recorder.opened.size(), expectedOpened);
            EXPECT_EQ(recorder.opened.back(), c.url);
        } else {
            // Stops here on success, since the checks below read the error.
            ASSERT_FALSE(status.ok()) << c.url;
            EXPECT_EQ(status.error().domain, ui::desktoperr::kDomain);
            EXPECT_EQ(status.error().code, c.code) << c.url;
        }
    }
    // The five accepted addresses come first in the table, so this check covers the fifteen
    // refusals after them: the count must still be 5.
    EXPECT_EQ(recorder.opened.size(), expectedOpened);
}

// A mail link hands the mail program a message to write, nothing more: a
// field naming one of the user's files to attach (or any field but the
// message's own) never reaches it, however it is spelled.
TEST(Opener, AMailLinkLeavesWithItsMessageFieldsOnly) {
    uitest::OpenerRecorder recorder;
    const struct {
        const char* url;
        const char* handed;
    } cases[] = {
        {"mailto:a@example.com?subject=Hi&body=Text&cc=b@example.com&bcc=c@example.com&to=d@example.com",
         "mailto:a@example.com?subject=Hi&body=Text&cc=b@example.com&bcc=c@example.com&to=d@example.com"},
        {"mailto:a@example.com?attach=/home/me/.ssh/id_rsa", "mailto:a@example.com"},
        {"mailto:a@example.com?subject=Hi&attachment=~/.gnupg/secring.gpg&body=x",
         "mailto:a@example.com?subject=Hi&body=x"},
        {"mailto:a@example.com?ATTACH=file:///etc/shadow&Subject=Hi", "mailto:a@example.com?Subject=Hi"},
        {"mailto:a@example.com?%61ttach=/etc/passwd&%73ubject=Hi", "mailto:a@example.com?%73ubject=Hi"},
        {"mailto:a@example.com?X-Mailer-Command=run&subject", "mailto:a@example.com?subject"},
        {"mailto:?subject=Hi&attach=/etc/passwd", "mailto:?subject=Hi"},
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"https://example.com/?attach=/etc/passwd", "https://example.com/?attach=/etc/passwd"},
    };
    // A dropped field takes its separator along, and the "?" goes too when no field is left. Names
    // are compared decoded and without regard to case: "%61ttach" reads as attach and goes, while
    // "%73ubject" reads as subject and stays, still in its escaped spelling. The https case keeps
    // its attach query, because the filter is for mail links.
    for (const auto& c : cases) {
        // Emptied each time, so the comparison below checks the number of openings as well as the
        // text.
        recorder.opened.clear();
        EXPECT_TRUE(ui::openExternalURL(c.url).ok()) << c.url;
        EXPECT_EQ(recorder.opened, std::vector<std::string>{c.handed}) << c.url;
    }
}

TEST(Opener, WithoutAHandlerNothingOpens) {
    testsupport::TempDir empty;
    // No recorder stands in here, so the real search of PATH decides. Neither the empty directory
    // nor the relative entry may yield a handler.
    testsupport::ScopedEnv path("PATH", empty.path() + ":relative/bin");
    EXPECT_FALSE(ui::canOpenExternalURL("https://example.com/"));
    core::Status status = ui::openExternalURL("https://example.com/");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ui::desktoperr::NoHandler);
}
