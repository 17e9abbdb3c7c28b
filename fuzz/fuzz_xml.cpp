// Fuzzes the XML parser: options from the first byte, the rest as the document.
// A recorder checks that events nest properly; a nested recorder takes the parser
// over at some element starts and hands it back at their ends, and some runs abort
// from a callback, so handler switching and stopping are exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlParser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Shared {
    std::vector<std::string> open;  // element names open, whichever recorder saw them
    size_t events = 0;
    size_t abortAfter = 0;          // 0: never
    bool stopped = false;           // parseError seen
    bool abortCalled = false;
    size_t textBytes = 0;
};

class Recorder : public xml::Handler {
public:
    Recorder(Shared& s, Recorder* other, bool switches) : s_(s), other_(other), switches_(switches) {}

    void startElement(xml::Parser& p, std::string_view name, const xml::Attributes& attrs) override {
        event(p);
        check(!name.empty());
        check(p.depth() == s_.open.size() + 1);
        check(p.depth() <= p.options().maxDepth);
        for (const auto& a : attrs) check(!a.first.empty());
        s_.open.emplace_back(name);
        // Take over: the other recorder gets everything up to this element's end.
        if (switches_ && other_ && (name.size() % 2 == 1)) {
            p.setHandler(other_);
            other_->handBackAt_ = s_.open.size();
            other_->returnTo_ = this;
        }
    }
    void endElement(xml::Parser& p, std::string_view name) override {
        event(p);
        check(!s_.open.empty() && s_.open.back() == name);
        s_.open.pop_back();
        if (returnTo_ && s_.open.size() + 1 == handBackAt_) {
            p.setHandler(returnTo_);
            returnTo_ = nullptr;
        }
    }
    void characters(xml::Parser& p, std::string_view text) override {
        event(p);
        check(!text.empty());
        s_.textBytes += text.size();
    }
    void parseError(xml::Parser& p, const xml::ParseError& e) override {
        check(!s_.stopped);
        s_.stopped = true;
        check(e.code != 0);
    }

private:
    void event(xml::Parser& p) {
        check(!s_.stopped && !s_.abortCalled);  // nothing after an abort or error
        if (s_.abortAfter && ++s_.events == s_.abortAfter) {
            p.abort();
            check(p.aborted());
            s_.abortCalled = true;
        }
    }

    Shared& s_;
    Recorder* other_;
    bool switches_;
    Recorder* returnTo_ = nullptr;
    size_t handBackAt_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);

    xml::Options options;
    options.allowInternalSubset = flags & 1;
    options.sanitize = !(flags & 2);
    options.maxDepth = (flags & 4) ? 8 : 256;

    Shared shared;
    shared.abortAfter = (flags & 8) ? (flags >> 4) + 1 : 0;
    Recorder nested(shared, nullptr, false);
    Recorder top(shared, &nested, true);
    xml::Parser parser(options);
    parser.setHandler(&top);
    const core::Status st = parser.parse(doc);

    check(st.ok() == !parser.lastError().has_value());
    check(st.ok() == !shared.stopped);
    if (st.ok()) {
        check(shared.open.empty());
        check(!parser.aborted());
    } else {
        check(st.error().domain == xml::kErrorDomain);
        if (parser.aborted()) check(st.error().code == xml::kAborted);
    }
    if (!options.allowInternalSubset) check(shared.textBytes <= doc.size());
    // The parser can be used again.
    parser.setHandler(nullptr);
    check(parser.parse("<a/>").ok());

    (void)xml::sanitizeInput(doc);
    return 0;
}
