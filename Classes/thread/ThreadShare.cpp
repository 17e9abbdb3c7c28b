/*
 * Turns a post and its topic into text that leaves the app: tweets, share and report mails, and
 * addresses for the Twitter and Facebook share pages. For tweets, shareContentParts parses the
 * post into parts, a list that shareContentString joins whole and editedTweetText fits to a
 * budget. The mails skip that parsing: they are built as HTML from the raw content, and
 * plainTextOfHTML derives the plain version from the same HTML. The functions keep no state of
 * their own between calls.
 */
#include "thread/ThreadShare.h"

#include <cmath>

#include "content/ZBContentParser.h"
#include "core/Text.h"
#include "services/Records.h"

namespace threadpage {

namespace {

// Values put into the mail HTML pass through here, so a "<" in a title or post cannot be read as a
// tag, by a mail program or by plainTextOfHTML.
std::string shareHtml(const std::string& s) { return core::text::encodeXmlEntities(s); }

std::string shareAuthor(const core::Value& post) {
    const records::PostRecord p(post);
    std::string author = p.authorDisplayName();
    if (author.empty()) author = p.authorName();
    return author;
}

}  // namespace

core::Value shareContentParts(const core::Value& post, const std::string& forumURL) {
    std::string text = records::PostRecord(post).content();
    // Newlines at the ends go first, otherwise they would turn into leading and trailing spaces
    // below. The loop repeats because one pass only halves a run: three spaces become two, then
    // one.
    text = core::text::trimCharacters(text, "\n");
    text = core::text::replaceAll(text, "\n", " ");
    text = core::text::replaceAll(text, "\r", " ");
    while (text.find("  ") != std::string::npos) text = core::text::replaceAll(text, "  ", " ");
    return ZBContentParser::sharedInstance().parseContent(text, forumURL);
}

// Each part gives the text of the first key it matches, with no separator added; a part with none
// of these keys gives nothing.
std::string shareContentString(const core::Value& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const core::Value& p = parts[i];
        if (p.has("str")) out += p["str"].stringValue();
        else if (p.has("img")) out += p["img"].stringValue();
        else if (p.has("url")) out += p["url"].stringValue();
        else if (p.has("advancedUrl") && p["advancedUrl"].size() >= 2) out += p["advancedUrl"][1].stringValue();
    }
    return out;
}

std::string directTweet(const std::string& title, const std::string& content, const std::string& address) {
    std::string text = title + ": " + content;
    // A text of 119 stays whole; one of 120 is cut to 116 plus three dots, again 119. The address
    // is added afterwards and is not counted.
    if (core::text::length(text) >= 120) text = core::text::substring(text, 0, 116) + "...";
    return text + " " + address;
}

// The title is never cut but uses up the budget n, which starts at its length plus 2. Separating
// spaces and the closing name are not counted.
std::string editedTweetText(const core::Value& parts, const std::string& title, const std::string& twitterName) {
    std::string text = title + ": ";
    size_t n = core::text::length(text);
    for (size_t i = 0; i < parts.size(); ++i) {
        const core::Value& p = parts[i];
        if (p.has("str")) {
            if (n > 94) continue;
            std::string piece = p["str"].stringValue();
            const size_t len = core::text::length(piece);
            // Here n is at most 94, so the unsigned 95 - n cannot wrap. With n at 12, a string of
            // 100 keeps 83 and n reaches 95, which shuts out all later parts.
            if (n + len > 95) piece = core::text::substring(piece, 0, 95 - n);
            text += piece + " ";
            n += core::text::length(piece);
        } else if (p.has("img") || p.has("url")) {
            // An address is taken whole or not at all, and counts as 20 whatever its length. One
            // taken at n = 89 brings n to 109.
            if (n > 89) continue;
            text += (p.has("img") ? p["img"] : p["url"]).stringValue() + " ";
            n += 20;
        } else if (p.has("advancedUrl") && p["advancedUrl"].size() >= 2) {
            if (n > 89) continue;
            text += p["advancedUrl"][1].stringValue() + " ";
            n += 20;
        }
    }
    if (!twitterName.empty()) text += " @" + twitterName;
    return text;
}

ShareMail shareMail(const core::Value& post, const std::string& forumName, const std::string& title,
                    const std::string& address, const std::string& site) {
    ShareMail m;
    const std::string author = shareAuthor(post);
    const std::string content = records::PostRecord(post).content();
    m.subject = forumName + ": " + title + " (by " + author + ")";
    m.html = shareHtml(forumName) + ": " + shareHtml(title) + " (by " + shareHtml(author) + ")<br><a href=\"" +
             shareHtml(address) + "\">" + shareHtml(address) + "</a><br>" + shareHtml(content) + "<br><br>" +
             "Share via <a href=\"" + shareHtml(site) + "\">Zubrik</a>";
    // The address link's text equals its href, so the plain version shows it once; the site link
    // becomes its text followed by the address in brackets.
    m.plain = plainTextOfHTML(m.html);
    return m;
}

ShareMail reportMail(const core::Value& post, const std::string& forumName, const std::string& title,
                     const std::string& address, double seconds) {
    ShareMail m;
    const std::string author = shareAuthor(post);
    const std::string content = records::PostRecord(post).content();
    // The seconds are rounded to a whole number, so 12.5 ends the subject with 13.
    m.subject = "Zubrik Report: Objectionable Content: " + std::to_string(std::llround(seconds));
    m.html = "Dear Zubrik Staff,<br><br>Please take appropriate action to this post:<br><b>" + shareHtml(forumName) +
             "</b><br>" + shareHtml(title) + " (by " + shareHtml(author) + ")<br><a href=\"" + shareHtml(address) +
             "\">" + shareHtml(address) + "</a><br>" + shareHtml(content) + "<br>";
    m.plain = plainTextOfHTML(m.html);
    return m;
}

std::string plainTextOfHTML(const std::string& html) {
    std::string out;
    size_t i = 0;
    std::string href;
    size_t linkTextStart = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            const size_t next = html.find('<', i);
            out += html.substr(i, next == std::string::npos ? std::string::npos : next - i);
            i = next == std::string::npos ? html.size() : next;
            continue;
        }
        const size_t close = html.find('>', i);
        // A "<" that is never closed is kept as text, with everything after it.
        if (close == std::string::npos) {
            out += html.substr(i);
            break;
        }
        const std::string tag = core::text::lowercase(html.substr(i + 1, close - i - 1));
        if (tag == "br" || tag == "br/" || tag == "br /") {
            out += "\n";
        } else if (tag.rfind("a ", 0) == 0) {
            const size_t q = html.find("href=\"", i);
            const size_t e = q == std::string::npos ? q : html.find('"', q + 6);
            // The search may run past this tag, so an href counts only if its closing quote lies
            // before the tag's ">". Otherwise href is empty and "/a" adds nothing.
            href = (q != std::string::npos && e != std::string::npos && e < close) ? html.substr(q + 6, e - q - 6) : "";
            linkTextStart = out.size();
        } else if (tag == "/a" && !href.empty()) {
            // The address stays readable: after the link's text when that differs.
            if (out.substr(linkTextStart) != href) out += " (" + href + ")";
            href.clear();
        }
        i = close + 1;
    }
    // Entities are decoded last: done earlier, an escaped "<" from a post would be taken for a tag
    // and its text dropped.
    return core::text::decodeXmlEntities(out);
}

std::string twitterShareAddress(const std::string& text, const std::string& address) {
    // Encoding keeps a "&" or "#" in the text from ending the parameter early.
    std::string out = std::string(kTwitterShareBase) + "?text=" + core::text::percentEncode(text);
    if (!address.empty()) out += "&url=" + core::text::percentEncode(address);
    return out;
}

std::string facebookShareAddress(const std::string& address) {
    return std::string(kFacebookShareBase) + "?u=" + core::text::percentEncode(address);
}

}  // namespace threadpage
