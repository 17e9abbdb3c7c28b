// zubrik-post: one post body, read from standard input, through the post-markup
// translator.
//
//   zubrik-post translate [--system NAME] [--html] [--no-smilies] [--deleted]
//       prints the styled-text markup of the translated body (the text parts
//       joined; quotes and spoilers shown as [quote] ... [/quote])
//   zubrik-post parts [--system NAME] [--html] [--no-smilies] [--deleted] [--raw]
//       prints the content parts as JSON (--raw: the body cut into parts with
//       no rewrite before)
//   zubrik-post render --width W --out FILE.png [--scale S] [...]
//       lays the translated body out with the styled-text engine and the post
//       style sheet at W points and draws it into a PNG (no display needed)
//
// NAME is a forum system: vbulletin (the default), ipboard, phpbb, oldsmf,
// smf, xenforo or mybb. --html reads the body as the forum's HTML rendering.
// Everything printed has its terminal control characters escaped.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "content/ZBContentParser.h"
#include "content/ZBPostRender.h"
#include "core/Files.h"
#include "core/Text.h"
#include "json/JsonWriter.h"
#include "rpc/Terminal.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zubrik-post translate|parts [--system NAME] [--html] [--no-smilies] [--deleted] [--raw] < body\n"
                 "       zubrik-post render --width W --out FILE.png [options] < body\n"
                 "systems: vbulletin ipboard phpbb oldsmf smf xenforo mybb\n");
    return 2;
}

// The markup of the parts, quotes and spoilers marked.
void appendMarkup(const core::Value& parts, std::string& out) {
    for (const auto& p : parts.items()) {
        if (p.has("str")) out += p["str"].str();
        else if (p.has("quote")) {
            out += "[quote]";
            appendMarkup(p["quote"], out);
            out += "[/quote]";
        } else if (p.has("spoil")) {
            out += "[spoiler]";
            appendMarkup(p["spoil"], out);
            out += "[/spoiler]";
        } else if (p.has("img")) {
            out += "[image " + p["img"].str() + (p.has("embed_url") ? " -> " + p["embed_url"].str() : "") + "]";
        } else if (p.has("url")) {
            out += "[link " + p["url"].str() + "]";
        } else if (p.has("advancedUrl")) {
            out += "[link " + p["advancedUrl"][1].str() + "]" + p["advancedUrl"][0].str() + "[/link]";
        } else if (p.has("youtube")) {
            out += "[video " + p["youtube"]["youtube_url"].str() + "]";
        }
    }
}

// Line breaks and tabs of the markup stay; every other control is escaped.
std::string terminalLines(const std::string& text) {
    std::string out;
    for (const auto& line : core::text::split(text, "\n")) {
        if (!out.empty()) out += '\n';
        out += rpctool::terminalText(line);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    ZBForumSystem system = ZBForumSystem::VBulletin;
    bool html = false, smilies = true, deleted = false, raw = false;
    std::string out;
    double width = 0, scale = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--system" && i + 1 < argc) {
            if (!ZBSmileyTables::systemFromName(argv[++i], system)) {
                std::fprintf(stderr, "zubrik-post: unknown forum system \"%s\"\n",
                             rpctool::terminalText(argv[i]).c_str());
                return 2;
            }
        } else if (a == "--html") {
            html = true;
        } else if (a == "--no-smilies") {
            smilies = false;
        } else if (a == "--deleted") {
            deleted = true;
        } else if (a == "--raw") {
            raw = true;
        } else if (a == "--width" && i + 1 < argc) {
            width = std::atof(argv[++i]);
        } else if (a == "--scale" && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "zubrik-post: unknown option \"%s\"\n", rpctool::terminalText(a).c_str());
            return usage();
        }
    }
    if (command != "translate" && command != "parts" && command != "render") return usage();
    if (command == "render") {
        if (!(width > 0 && width <= 4096) || out.empty()) {
            std::fprintf(stderr, "zubrik-post: render needs --width W (above 0, at most 4096) and --out FILE.png\n");
            return 2;
        }
        if (!(scale >= 1 && scale <= 4)) {
            std::fprintf(stderr, "zubrik-post: --scale takes 1 to 4\n");
            return 2;
        }
    }

    std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::fprintf(stderr, "zubrik-post: could not read the body from standard input\n");
        return 1;
    }
    ZBContentParser::setForumProvider([system] { return ZBContentForum{"", system}; });
    auto& parser = ZBContentParser::sharedInstance();
    const core::Value parts =
        raw ? parser.parseContent(body)
            : parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, html, smilies, !html, deleted);
    if (command == "render") {
        const gfx::Image page = ZBPostRender::renderMarkup(ZBPostRender::markupForParts(parts), width, scale);
        auto png = page.encodePNG();
        auto written = png ? core::writeFileAtomic(out, *png, core::Access::Shared) : core::Status(png.error());
        if (!written) {
            std::fprintf(stderr, "zubrik-post: could not write \"%s\": %s\n", rpctool::terminalText(out).c_str(),
                         rpctool::terminalText(written.error().message).c_str());
            return 1;
        }
        std::printf("%dx%d\n", page.pixelWidth(), page.pixelHeight());
        return 0;
    }
    if (command == "parts") {
        json::Writer writer(true);
        writer.setEscapeTerminalControls(true);
        writer.value(parts);
        std::printf("%s\n", writer.take().c_str());
        return 0;
    }
    std::string markup;
    appendMarkup(parts, markup);
    std::printf("%s\n", terminalLines(markup).c_str());
    return 0;
}
