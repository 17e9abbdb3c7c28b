// The memory of drawings that are kept and let go again (views' pictures of
// themselves), and what a drawing may skip because it will be covered.
//
// A page of views drawn for the first time takes a bitmap for every view;
// fresh zeroed memory costs page faults and clearing (or comes from memory
// the allocator handed back to the system), while the views of the page
// before just let as much go. So the memory of such drawings goes, when their
// last image goes, into a bounded store of free pixels, and the next such
// drawing of about the same size takes it (cleared: nothing an earlier
// drawing left there shows). Any thread may let an image go; the store has
// a lock. A thread of the store's own clears what comes back and, after a
// drawing found no block of its size, makes one of that size ahead for the
// next (a few MB at most), so that drawings take memory already written.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Context.h"

namespace gfx {

// While one lives on a thread, the cleared bitmaps Context::bitmap makes
// there are such drawings (the view drawing code holds one around its
// Context::bitmap call, and only there).
class ReusedPixelsScope {
public:
    ReusedPixelsScope();
    ~ReusedPixelsScope();
    ReusedPixelsScope(const ReusedPixelsScope&) = delete;
    ReusedPixelsScope& operator=(const ReusedPixelsScope&) = delete;
};

// The store keeps up to `bytes` (16 MB unless set).
void setReusedPixelsLimit(int64_t bytes);
// Frees what the store keeps, and what its thread holds or was to make (a
// memory warning).
void releaseReusedPixels();
// Waits until the store's thread has cleared and made all it was to (false
// after `timeoutSeconds`).
bool waitForReusedPixelsWork(double timeoutSeconds);
// What the store keeps now, in bytes.
int64_t reusedPixelsHeld();

// The clip of `ctx` as boxes of whole device pixels, when it is exactly
// such boxes (false when a path or a part of a pixel bounds it): a fill that
// covers them whole, opaque, hides everything drawn there before it.
bool clipPixelBoxes(const Context& ctx, std::vector<Rect>& out);

}  // namespace gfx
