/*
 * Owns the one general clipboard through a function-local static, which exists from first use and
 * is never null.
 */
#include "ui/Clipboard.h"

#include "core/MainQueue.h"

namespace ui {

namespace {
std::shared_ptr<Clipboard>& installed() {
    static std::shared_ptr<Clipboard> clipboard = std::make_shared<MemoryClipboard>();
    return clipboard;
}
}  // namespace

Clipboard::~Clipboard() = default;

Clipboard& Clipboard::general() { return *installed(); }

// The previous clipboard loses this owner, so references from general() should not be kept across
// a call.
void Clipboard::setGeneral(std::shared_ptr<Clipboard> clipboard) {
    ZB_ASSERT_MAIN_THREAD();
    installed() = clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>();
}

}  // namespace ui
