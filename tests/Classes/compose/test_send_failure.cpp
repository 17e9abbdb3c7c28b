// Which failed sends get the composer's own alert: every send that got no
// answer from the forum's host, never a forum's fault or an answer that
// could not be read (those keep the facade's alert table).
#include <gtest/gtest.h>

#include "shell/SendFailure.h"
#include "net/Http.h"
#include "services/ForumCallError.h"

using shell::lostSendAlert;

// Runs one table of failed sends through lostSendAlert and checks which of them yield an alert and
// what it says. Each case pairs an error, built either from the net error domain or by
// ForumCallError, with the expected message; a null message means the returned optional has to be
// empty. The title and tag passed in must come back unchanged.
TEST(SendFailure, OnlyASendThatGotNoAnswerGetsTheComposersAlert) {
    struct Case {
        const char* name;
        core::Error error;
        const char* message;  // null: no alert of the composer's
    };
    // The error's own text becomes the second line with a capital and a full stop: "the request
    // timed out" turns into "The request timed out." An empty text leaves just the first line. The
    // untrusted certificate shares the domain of the first four yet expects no alert, so the code
    // decides, not the domain alone.
    const Case cases[] = {
        {"dropped connection", core::Error(net::kErrorDomain, net::kErrorConnectionLost, "the connection was lost"),
         "Failed to request the server.\nThe connection was lost."},
        {"time-out", core::Error(net::kErrorDomain, net::kErrorTimedOut, "the request timed out"),
         "Failed to request the server.\nThe request timed out."},
        {"refused", core::Error(net::kErrorDomain, net::kErrorCannotConnect, "could not connect to the server"),
         "Failed to request the server.\nCould not connect to the server."},
        {"no network", core::Error(net::kErrorDomain, net::kErrorNotConnected, ""), "Failed to request the server."},
        {"the facade's network error", ForumCallError::networkError(),
         "Network is currently not available. Please try again later"},
        {"the facade's no answer", ForumCallError::defaultError(), "Failed to request the server."},
        {"a forum fault", ForumCallError::faultError(core::Value(5), core::Value("The forum is busy")), nullptr},
        {"a fault with the caller's title", ForumCallError::faultError(core::Value(18), core::Value("No")), nullptr},
        {"an unreadable answer", ForumCallError::undecodableError(), nullptr},
        {"a lost login", ForumCallError::loginLostError(), nullptr},
        {"a failed login", ForumCallError::reloginFailedError(), nullptr},
        {"an untrusted certificate",
         core::Error(net::kErrorDomain, net::kErrorUntrustedCertificate, "the certificate did not verify"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alert = lostSendAlert(c.error, "Post Error", 4);
        if (!c.message) {
            EXPECT_FALSE(alert.has_value());
            continue;
        }
        // Stops the test here, since reading an empty optional below would be undefined.
        ASSERT_TRUE(alert.has_value());
        EXPECT_EQ(alert->title, "Post Error");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_EQ(alert->tag, 4);
    }
}
