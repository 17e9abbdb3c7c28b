#include "services/NetworkFailure.h"

#include "services/NSStringZubrik.h"

namespace NetworkFailure {

namespace {
thread_local int callerScopes = 0;
}  // namespace

CallerReportsOffline::CallerReportsOffline() { ++callerScopes; }

CallerReportsOffline::~CallerReportsOffline() { --callerScopes; }

bool callerReportsOffline() { return callerScopes > 0; }

std::string reasonSentence(const core::Error& error) {
    std::string text = error.message;
    if (text.empty()) return text;
    if (text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return NSStringZubrik::ZBdisplayInEnglish(text);
}

}  // namespace NetworkFailure
