/*
 * Hands out memory by moving a pointer through the newest block and starts another block when the
 * request does not fit. Nothing is given back singly: the destructor passes full-sized blocks to a
 * locked, process-wide spare list, from which later arenas draw before asking the system.
 */
#include "toolkit/style/KXStyledArena.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

// Full-sized blocks of arenas let go, for the next arenas to take.
struct KXSpareBlocks {
    std::mutex lock;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
};

KXSpareBlocks& kxSpareBlocks() {
    static KXSpareBlocks* const spare = new KXSpareBlocks;  // never destroyed: arenas may outlive statics
    return *spare;
}

// 16 MiB over 64 KiB makes 256 blocks.
constexpr size_t kKXMaxSpareBlocks = KXStyledArena::kSpareBytes / KXStyledArena::kBlockBytes;

}  // namespace

KXStyledArena::~KXStyledArena() {
    KXSpareBlocks& spare = kxSpareBlocks();
    std::lock_guard<std::mutex> hold(spare.lock);
    // Smaller and oversized blocks, and those beyond the limit, are freed with the vector.
    for (Block& b : blocks_)
        if (b.size == kBlockBytes && spare.blocks.size() < kKXMaxSpareBlocks) spare.blocks.push_back(std::move(b.bytes));
}

size_t KXStyledArena::spareBytes() {
    KXSpareBlocks& spare = kxSpareBlocks();
    std::lock_guard<std::mutex> hold(spare.lock);
    return spare.blocks.size() * kBlockBytes;
}

void* KXStyledArena::allocate(size_t bytes, size_t align) {
    // Small texts take one small block; long ones grow to full-sized blocks.
    const size_t kBlock = std::min(size_t(2048) << std::min<size_t>(blocks_.size(), 5), kBlockBytes);
    // Rounds up to a multiple of align, which must be a power of two: 13 with align 8 gives 16.
    auto aligned = [&](unsigned char* p) {
        const auto v = reinterpret_cast<uintptr_t>(p);
        return reinterpret_cast<unsigned char*>((v + align - 1) & ~(uintptr_t(align) - 1));
    };
    if (next_) {
        unsigned char* p = aligned(next_);
        const size_t waste = static_cast<size_t>(p - next_);
        if (waste + bytes <= left_) {
            left_ -= waste + bytes;
            next_ = p + bytes;
            return p;
        }
    }
    // The extra align bytes guarantee a fit after rounding up. A first request of 5000 with align
    // 8 takes 5008 bytes, not 2048.
    const size_t size = std::max(kBlock, bytes + align);
    std::unique_ptr<unsigned char[]> block;
    if (size == kBlockBytes) {
        KXSpareBlocks& spare = kxSpareBlocks();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (!spare.blocks.empty()) {
            block = std::move(spare.blocks.back());
            spare.blocks.pop_back();
        }
    }
    // Left unfilled: every object carved from it is constructed in place.
    if (!block) block = std::make_unique_for_overwrite<unsigned char[]>(size);
    blocks_.push_back({std::move(block), size});
    reserved_ += size;
    unsigned char* start = blocks_.back().bytes.get();
    unsigned char* p = aligned(start);
    // What was left of the previous block is abandoned.
    next_ = p + bytes;
    left_ = size - static_cast<size_t>(next_ - start);
    return p;
}
