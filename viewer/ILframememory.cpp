// Pixel memory of the flipbook's kept frames (see ILframeMemory in ILviewshare.h).
//
// Blocks of at least kLarge bytes are mapped apart, in the pages the memory pool found
// cheaper to back on this machine (ZuiMemPool::mapApart); smaller ones come from the C
// allocator, zeroed. Machines differ by more than ten times either way: on a virtual machine
// that backs a page only on its first touch, a block of 25 MB in huge pages took 30-80 ms to
// fault in where small pages took 7-10 ms (a flipbook fed 2K frames through a pipe accepted
// 12 frames a second in place of 85), and on one whose host maps each small page anew on
// its first use, small pages took about twenty times as long as huge ones.
//
// A frame's memory is what a flipbook fed through a pipe spends most of its time on when the
// memory is taken fresh: the system zeroes every page on its first touch, and a virtual
// machine may back it only then. So a block is found, in this order:
//   1. among the blocks given back (a store remade at another size, dropped or deleted), kept
//      by their size up to kKeptBytes in all: cleared and used again;
//   2. among the blocks made ready ahead: a helper thread maps blocks of the sizes frames asked
//      for lately and touches them in (the system hands them over zeroed), up to kAhead
//      blocks of a size and kReadyBytes in all, while the renderer decodes and stores the
//      lines of the frames before;
//   3. mapped fresh, its pages touched in by the caller as the lines arrive.
// ilFrameMemoryDone gives the blocks made ready back to the system once no more frames come.
#include "ILviewshare.h"

#include "ZuiMemPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>

namespace {

// Blocks from this size on are mapped apart.
const size_t kLarge = size_t(2) << 20;
const size_t kPage = 4096;
const size_t kKeptBytes = size_t(256) << 20;
// Two frames of 2K colour and low bytes ahead; sizes asked for most lately come first.
const int kAhead = 4;
const size_t kReadyBytes = size_t(128) << 20;
const size_t kSizesFollowed = 3;
// Helpers touching blocks in side by side: where fresh pages are slow to come (a virtual
// machine backing them on first touch), one alone falls behind a clip arriving at 24 frames
// a second.
const int kHelpers = 2;

struct Block {
    void* memory;
    size_t bytes;
};

size_t mappedBytes(size_t bytes) {
    return (bytes + kPage - 1) & ~(kPage - 1);
}

// Brings every page of a fresh block in, so that its first use faults nothing; the pages
// stay zero. The system is first advised to back the whole block at once, then every page
// gets a write of zero: on a virtual machine the advice alone was measured to leave the
// pages' first write as slow as a fresh page's (33 ms for 25 MB against 1.5 ms once written),
// and the advice before the writes makes them faster than writes alone (48 ms against 75).
// A read would map the shared zero page only.
void touchIn(void* m, size_t mapped) {
#ifdef MADV_POPULATE_WRITE
    madvise(m, mapped, MADV_POPULATE_WRITE);
#endif
    volatile uint8_t* p = static_cast<uint8_t*>(m);
    for (size_t i = 0; i < mapped; i += kPage) p[i] = 0;
}

class FrameMemory {
public:
    ~FrameMemory() { done(); }

    void* take(size_t bytes) {
        const size_t mapped = mappedBytes(bytes);
        {
            std::unique_lock<std::mutex> g(m_lock);
            follow(mapped);
            if (void* m = takeFrom(m_kept, m_keptBytes, mapped)) {
                g.unlock();
                std::memset(m, 0, bytes);
                return m;
            }
            if (void* m = takeFrom(m_ready, m_readyBytes, mapped)) {
                m_wake.notify_one();
                return m;
            }
            if (!m_stop && !m_short) {
                while (m_workers.size() < size_t(kHelpers)) m_workers.emplace_back([this] { prepare(); });
                m_wake.notify_all();
            }
        }
        return ZuiMemPool::mapApart(mapped);
    }

    void give(void* m, size_t bytes) {
        const size_t mapped = mappedBytes(bytes);
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_keptBytes + mapped <= kKeptBytes) {
                m_kept.push_back({m, mapped});
                m_keptBytes += mapped;
                return;
            }
        }
        munmap(m, mapped);
    }

    // No more frames for now: the helper ends and the blocks made ready go back to the
    // system; the next frame starts it again.
    void done() {
        std::vector<std::thread> workers;
        std::vector<Block> ready;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
            workers.swap(m_workers);
            ready.swap(m_ready);
            m_readyBytes = 0;
            m_wake.notify_all();
        }
        for (std::thread& w : workers) w.join();
        {
            // The helper may have finished a block after the first look.
            std::lock_guard<std::mutex> g(m_lock);
            ready.insert(ready.end(), m_ready.begin(), m_ready.end());
            m_ready.clear();
            m_readyBytes = 0;
            m_stop = false;
        }
        for (const Block& b : ready) munmap(b.memory, b.bytes);
    }

    size_t readyBytes() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_readyBytes;
    }

private:
    // Under the lock: the size goes to the front of the sizes followed.
    void follow(size_t mapped) {
        m_sizes.erase(std::remove(m_sizes.begin(), m_sizes.end(), mapped), m_sizes.end());
        m_sizes.insert(m_sizes.begin(), mapped);
        if (m_sizes.size() > kSizesFollowed) m_sizes.resize(kSizesFollowed);
    }

    static void* takeFrom(std::vector<Block>& blocks, size_t& total, size_t mapped) {
        for (size_t i = 0; i < blocks.size(); i++)
            if (blocks[i].bytes == mapped) {
                void* m = blocks[i].memory;
                blocks.erase(blocks.begin() + ptrdiff_t(i));
                total -= mapped;
                return m;
            }
        return nullptr;
    }

    // Under the lock: the size of the next block to make ready, or 0 when enough are (blocks
    // given back count as ready).
    size_t wantedSize() const {
        auto sized = [](size_t s) { return [s](const Block& b) { return b.bytes == s; }; };
        for (size_t s : m_sizes) {
            const long have = std::count_if(m_ready.begin(), m_ready.end(), sized(s)) +
                              std::count_if(m_kept.begin(), m_kept.end(), sized(s)) +
                              std::count(m_making.begin(), m_making.end(), s);
            if (have < kAhead && m_readyBytes + m_makingBytes + s <= kReadyBytes) return s;
        }
        return 0;
    }

    // The helper: makes blocks ready while fewer than wanted are, else waits for a take.
    void prepare() {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            size_t s = 0;
            m_wake.wait(g, [&] { return m_stop || m_short || (s = wantedSize()) != 0; });
            if (m_stop || m_short) return;
            m_making.push_back(s);
            m_makingBytes += s;
            g.unlock();
            void* m = ZuiMemPool::mapApart(s);
            if (m) touchIn(m, s);
            g.lock();
            m_making.erase(std::find(m_making.begin(), m_making.end(), s));
            m_makingBytes -= s;
            if (!m) {
                // The system is short of memory: no more blocks ahead.
                m_short = true;
                return;
            }
            m_ready.push_back({m, s});
            m_readyBytes += s;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Block> m_kept, m_ready; // under m_lock
    size_t m_keptBytes = 0, m_readyBytes = 0;
    std::vector<size_t> m_sizes;  // mapped sizes asked for lately, latest first
    std::vector<size_t> m_making; // sizes of the blocks the helpers are making
    size_t m_makingBytes = 0;
    bool m_stop = false;  // the helper is asked to end
    bool m_short = false; // a block could not be made: none are made ahead any more
    std::vector<std::thread> m_workers;
};

FrameMemory& frameMemory() {
    static FrameMemory memory;
    return memory;
}

// A zeroed block of `bytes`; null when the system has no memory for it.
void* takeBlock(size_t bytes) {
    if (bytes < kLarge) return std::calloc(1, bytes);
    return frameMemory().take(bytes);
}

void giveBlock(void* m, size_t bytes) {
    if (!m) return;
    if (bytes < kLarge) {
        std::free(m);
        return;
    }
    frameMemory().give(m, bytes);
}

} // namespace

void ilFrameMemoryDone() {
    frameMemory().done();
}

size_t ilFrameMemoryReady() {
    return frameMemory().readyBytes();
}

template <class T> void ILframeMemory<T>::assign(size_t n, T value) {
    bool zero = false;
    if (n != m_size) {
        clear();
        if (n == 0) return;
        m_data = static_cast<T*>(takeBlock(n * sizeof(T)));
        if (!m_data) throw std::bad_alloc();
        m_size = n;
        zero = true;
    }
    if (!zero || value != T(0)) std::fill(m_data, m_data + m_size, value);
}

template <class T> void ILframeMemory<T>::clear() {
    giveBlock(m_data, m_size * sizeof(T));
    m_data = nullptr;
    m_size = 0;
}

template class ILframeMemory<uint8_t>;
template class ILframeMemory<uint32_t>;
template class ILframeMemory<float>;
