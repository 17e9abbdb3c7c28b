// Pieces shared by the translator's source files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Regex.h"

namespace zbcontent {

// An address longer than this is never taken for a video address.
inline constexpr size_t kMaxVideoAddress = 4096;

// The compiled expressions of the video service and the numbered tags.
struct VideoMatchers {
    core::Regex vw, vm, ve, vd;
    core::Regex numberedImage;    // \[IMG\d+\D
    core::Regex numberedMention;  // \[mention=\d+\]
    std::vector<std::string> needles;  // one of them is in every video address
};

std::shared_ptr<const VideoMatchers> videoMatchers();

// False when the raw address of a tag cannot be a video address once it is in
// its test form: too long, or without any of the service's names (decoding
// the entities a tag may hold never makes a letter or a dot).
bool mayBeVideoAddress(std::string_view raw);

// The test form of a tag's address: quotes, then apostrophes trimmed at both
// ends, entities decoded, blanks as "%20".
std::string testForm(std::string_view address);
// The address with quotes, then apostrophes trimmed at both ends.
std::string trimQuotes(std::string_view address);

// One replacement of [begin, end) of a text.
struct Edit {
    size_t begin;
    size_t end;
    std::string text;
};
// The text with the edits made. An edit that begins inside an earlier one is
// covered by it and left out.
std::string applyEdits(std::string_view text, std::vector<Edit>& edits);

}  // namespace zbcontent
