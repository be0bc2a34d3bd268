// Stack for evaluations of any depth. Pulling an image, and invalidating what depends on a
// plug, recurse once per node of the graph: a chain of tens of thousands of operators needs
// far more stack than a thread is given. The plug evaluation and the invalidation check, on
// entry, how much is left of the stack in use; when little is, the nested work goes on in a
// fresh segment of stack on the same thread (a context switch, not a thread: locks,
// thread-local state and the thread's identity stay as they are) and comes back to the old
// stack when it returns. Segments are reserved address space that the kernel fills only as
// deep as the work goes; a thread keeps its segments for its next deep evaluation and gives
// them back when it ends. So a graph is as deep as the memory allows.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ZuiStack {

// Whether less is left of the stack in use than one level of evaluation may need, with the
// leaf work below it (codecs, the interpreter, messages).
bool low();

// Runs fn(arg) on the next segment of stack of the calling thread: 0 once it returned, -1
// when no segment could be had (the memory is exhausted; fn did not run). An exception fn
// throws comes out here, on the caller's stack.
int onSegment(void (*fn)(void*), void* arg);

// The same for any callable.
template <class F> int onSegment(F&& f) {
    typedef typename std::remove_reference<F>::type Fn;
    return onSegment([](void* p) { (*static_cast<Fn*>(p))(); }, static_cast<void*>(&f));
}

// The stack the calling thread has in use, its own and its segments', in bytes (as deep as
// the evaluation under way may have gone).
size_t inUse();

// The lowest address below which a walk that checks its own depth (the script interpreter)
// must not go on the stack in use, keeping `reserve` bytes; null when the stack's bounds are
// unknown.
const char* limit(size_t reserve);

} // namespace ZuiStack
