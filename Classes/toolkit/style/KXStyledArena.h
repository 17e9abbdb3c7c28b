// Storage for the many small objects one piece of styled text makes at once:
// the nodes of one parse, the frames of one layout. Objects are carved from
// large blocks and the blocks are freed together once the last object made in
// them is gone (they live and die together, a tree at a time).
//
// The full-sized blocks of an arena that is let go are kept (up to
// kSpareBytes for the process) for the next arena: a text parsed and laid
// out to be measured, let go, then parsed and laid out again for its drawing
// reuses memory the process already has instead of taking fresh pages from
// the system, each of which costs far more than the objects written into it.
// Arenas are used on the main thread only (their counts are not atomic); the
// spare blocks are shared under a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class KXStyledArena {
public:
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kSpareBytes = 16 * 1024 * 1024;

    // A new arena held once by the caller (release() when done).
    static KXStyledArena* create() { return new KXStyledArena(); }
    void retain() { ++refs_; }
    void release() {
        if (--refs_ == 0) delete this;
    }
    void* allocate(size_t bytes, size_t align);
    // Bytes taken from the system or the spare blocks (benchmarks).
    size_t reservedBytes() const { return reserved_; }
    // Bytes of blocks kept for the next arenas (tests, benchmarks).
    static size_t spareBytes();

private:
    KXStyledArena() = default;
    ~KXStyledArena();
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
    };
    std::vector<Block> blocks_;
    unsigned char* next_ = nullptr;
    size_t left_ = 0;
    size_t refs_ = 1;
    size_t reserved_ = 0;
};

// The allocator that std::allocate_shared uses to put an object (and its
// reference counts) into an arena; each allocation holds the arena.
template <class T>
struct KXStyledArenaAllocator {
    using value_type = T;
    KXStyledArena* arena;
    explicit KXStyledArenaAllocator(KXStyledArena* a) : arena(a) {}
    template <class U>
    KXStyledArenaAllocator(const KXStyledArenaAllocator<U>& o) : arena(o.arena) {}
    T* allocate(size_t n) {
        arena->retain();
        return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, size_t) { arena->release(); }
    template <class U>
    bool operator==(const KXStyledArenaAllocator<U>& o) const {
        return arena == o.arena;
    }
};
