// Stack segments for deep evaluations: each thread keeps a list of segments, one per level of
// switching (the n-th switch of a deep evaluation runs on segment n), mapped on first use
// with a guard area at their low end, and a record of the lowest address of the stack in use.
// A switch is a ucontext swap; the sanitizers are told of every swap, so that they follow
// the stack as it changes.
#include "ZuiStack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <exception>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define ZU_STACK_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define ZU_STACK_TSAN 1
#endif

namespace {

// Kept free below a level of evaluation: the level itself and the deepest leaf work under
// it (a codec's calls, the interpreter with its own reserve, a message).
const size_t kReserve = size_t(1) << 20;
// A segment: enough for about a hundred thousand nodes of a chain; deeper chains take more.
const size_t kSegmentBytes = size_t(64) << 20;
const size_t kGuardBytes = size_t(64) << 10;

struct Segment {
    char* base;   // the mapping, the guard at its start
    size_t bytes; // the mapping's size
#ifdef ZU_STACK_TSAN
    void* fiber;
#endif
    char* low() const { return base + kGuardBytes; }
    size_t usable() const { return bytes - kGuardBytes; }
};

struct Segments {
    std::vector<Segment> list;
    size_t inUse = 0;          // segments the thread runs on (nested), from the first
    const char* low = nullptr; // lowest address of the stack in use; null: unknown
    const char* threadLow = nullptr, *threadHigh = nullptr; // the thread's own stack
    bool known = false;

    ~Segments() {
        // A thread that ends the process from inside a segment (an exit at the end of a
        // failed evaluation) still runs on it: those stay mapped.
        for (size_t i = inUse; i < list.size(); i++) {
#ifdef ZU_STACK_TSAN
            if (list[i].fiber) __tsan_destroy_fiber(list[i].fiber);
#endif
            munmap(list[i].base, list[i].bytes);
        }
    }
};

thread_local Segments t_segments;

Segments& segments() {
    Segments& s = t_segments;
    if (!s.known) {
        s.known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size) {
                s.low = s.threadLow = static_cast<const char*>(addr);
                s.threadHigh = s.low + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return s;
}

// One switch: what the segment runs and how it gets back.
struct Call {
    void (*fn)(void*);
    void* arg;
    ucontext_t back;
    std::exception_ptr failure;
#ifdef ZU_STACK_ASAN
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
#endif
#ifdef ZU_STACK_TSAN
    void* callerFiber = nullptr;
#endif
};

// The call a segment starts with: makecontext passes no pointer portably.
thread_local Call* t_starting = nullptr;

void segmentMain() {
    Call* c = t_starting;
#ifdef ZU_STACK_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &c->callerBottom, &c->callerSize);
#endif
    try {
        c->fn(c->arg);
    } catch (...) {
        c->failure = std::current_exception();
    }
#ifdef ZU_STACK_ASAN
    // The segment's frames end here: no fake stack of it is kept.
    __sanitizer_start_switch_fiber(nullptr, c->callerBottom, c->callerSize);
#endif
#ifdef ZU_STACK_TSAN
    __tsan_switch_to_fiber(c->callerFiber, 0);
#endif
    // Returning resumes the caller (the context's link).
}

} // namespace

bool ZuiStack::low() {
    const Segments& s = segments();
    if (!s.low) return false;
    return static_cast<const char*>(__builtin_frame_address(0)) < s.low + kReserve;
}

const char* ZuiStack::limit(size_t reserve) {
    const Segments& s = segments();
    if (!s.low) return nullptr;
    // A thread's own stack too small to keep the reserve is not checked.
    if (s.inUse == 0 && size_t(s.threadHigh - s.threadLow) <= 2 * reserve) return nullptr;
    return s.low + reserve;
}

size_t ZuiStack::inUse() {
    const Segments& s = segments();
    if (!s.low) return 0;
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (s.inUse == 0) return size_t(s.threadHigh - here);
    const Segment& top = s.list[s.inUse - 1];
    return size_t(s.threadHigh - s.threadLow) + (s.inUse - 1) * top.usable() +
           size_t(top.low() + top.usable() - here);
}

int ZuiStack::onSegment(void (*fn)(void*), void* arg) {
    Segments& s = segments();
    if (s.inUse == s.list.size()) {
        void* p = mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (p == MAP_FAILED) return -1;
        // A run past the end faults in the guard rather than writing over other memory.
        mprotect(p, kGuardBytes, PROT_NONE);
        Segment seg;
        seg.base = static_cast<char*>(p);
        seg.bytes = kSegmentBytes;
#ifdef ZU_STACK_TSAN
        seg.fiber = nullptr;
#endif
        s.list.push_back(seg);
    }
    Segment& seg = s.list[s.inUse];
    Call c;
    c.fn = fn;
    c.arg = arg;
    ucontext_t entry;
    if (getcontext(&entry) != 0) return -1;
    entry.uc_stack.ss_sp = seg.low();
    entry.uc_stack.ss_size = seg.usable();
    entry.uc_link = &c.back;
    makecontext(&entry, segmentMain, 0);

    const char* callerLow = s.low;
    s.low = seg.low();
    s.inUse++;
    t_starting = &c;
#ifdef ZU_STACK_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, seg.low(), seg.usable());
#endif
#ifdef ZU_STACK_TSAN
    c.callerFiber = __tsan_get_current_fiber();
    if (!seg.fiber) seg.fiber = __tsan_create_fiber(0);
    __tsan_switch_to_fiber(seg.fiber, 0);
#endif
    swapcontext(&c.back, &entry);
#ifdef ZU_STACK_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    s.inUse--;
    s.low = callerLow;
    if (c.failure) std::rethrow_exception(c.failure);
    return 0;
}
