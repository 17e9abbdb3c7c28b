// The texts and addresses a shared topic or post goes out with: the content
// string of a post, the direct and the edited tweet, the mail (subject, the
// HTML body and the plain text the desktop's mail program gets), the web share
// addresses of Twitter and Facebook, and the report mail to the maker. What is
// quoted (titles, names, post texts) is escaped for where it goes: HTML
// entities in the HTML body, percent-encoding in an address.
#pragma once

#include <string>

#include "core/Value.h"

namespace threadpage {

// The addresses and texts of the maker's: its web site (the mail footer's
// link), the mail report's recipient, and the web share pages.
inline constexpr const char* kMakerSiteKey = "VTRL_makerWebSite";
inline constexpr const char* kMakerSiteDefault = "https://zubrik.app/";
inline constexpr const char* kReportAddressKey = "VTRL_reportMailAddress";
inline constexpr const char* kReportAddressDefault = "report@zubrik.app";
inline constexpr const char* kTwitterShareBase = "https://twitter.com/intent/tweet";
inline constexpr const char* kFacebookShareBase = "https://www.facebook.com/sharer/sharer.php";

// The post's text as the shares quote it: text, image and link addresses of
// its parts, in order, without separators (quotes, spoilers, videos add nothing).
std::string shareContentString(const core::Value& parts);
// The post's content parts for a share: line feeds at the ends dropped, line
// breaks made blanks, runs of blanks made one, then translated for the
// forum at `forumURL` (the page's).
core::Value shareContentParts(const core::Value& post, const std::string& forumURL);

// "title: content", cut to 116 characters and "..." from 120 on, then the address.
std::string directTweet(const std::string& title, const std::string& content, const std::string& address);
// The edited tweet's (and Facebook's) text: the title, then text parts until 95
// characters are counted, addresses (counted 20) while at most 89 are, then
// " @name" for the forum's Twitter account when it has one.
std::string editedTweetText(const core::Value& parts, const std::string& title, const std::string& twitterName);

struct ShareMail {
    std::string subject;
    std::string html;   // the body as HTML, what it quotes escaped
    std::string plain;  // the body as plain text, links kept as addresses
};
// The mail of a shared post (a topic: its first post). `address` is the post's.
ShareMail shareMail(const core::Value& post, const std::string& forumName, const std::string& title,
                    const std::string& address, const std::string& site);
// The mail report of a post to the maker (`seconds`: since 1 January 2001).
ShareMail reportMail(const core::Value& post, const std::string& forumName, const std::string& title,
                     const std::string& address, double seconds);

// A body in HTML as plain text: line breaks for <br>, a link as its address
// (its text first when that differs), other tags dropped, entities decoded.
std::string plainTextOfHTML(const std::string& html);

// The web share pages.
std::string twitterShareAddress(const std::string& text, const std::string& address);
std::string facebookShareAddress(const std::string& address);

}  // namespace threadpage
