// Spin locks on one word, for the short critical sections of the whole system: the name
// table, the block pools, array growth, the memory pools' counts and LRU list, the virtual
// file systems' lists, and others.
//
// A waiter spins on a processor for as long as the lock is held, so a lock word is held only
// for short, bounded work: a few steps of bookkeeping, a walk of a list of bounded length, a
// plain allocation. A holder never blocks, and never does under the lock: file or pipe input
// and output (a swap file's included); an allocation from the cache pool, which may evict
// and write tiles out; a call of user code (callbacks, virtual functions of plug-ins such as
// a file system's matchPath); the report of a message (its directives call into the node
// and name tables), short of the report of a failed allocation that ends the program;
// waiting for another thread. Such work is done outside, on what was gathered under the
// lock, or under a lock that sleeps (a std::mutex, ZuiSLock). Words used with
// ZuiThread::m_single are not such locks: they mark a part of a forked job that one worker
// runs at a time, and the others help with jobs while they wait.
#pragma once

#include <atomic>

// A lock word: 0 free, 1 taken. Zero-initialised words are free, so static words need no
// constructor to run before their first use.
typedef std::atomic<unsigned> ZuiLockWord;

class ZuiLock {
public:
    // One atomic exchange of 1 into the word; answers the old value (0: taken now).
    static unsigned attempt(ZuiLockWord& w) { return w.exchange(1, std::memory_order_acquire); }
    // Spins until the word is taken.
    static void acquire(ZuiLockWord& w) {
        while (attempt(w) != 0) {
            while (w.load(std::memory_order_relaxed) != 0) __builtin_ia32_pause();
        }
    }
    // Spins, sleeping the given seconds after each failed attempt.
    static void acquireNice(ZuiLockWord& w, double seconds);
    static void release(ZuiLockWord& w) { w.store(0, std::memory_order_release); }
};

// Holds a lock word for the life of a scope.
class ZuiLockGuard {
public:
    explicit ZuiLockGuard(ZuiLockWord& w) : m_word(w) { ZuiLock::acquire(m_word); }
    ~ZuiLockGuard() { ZuiLock::release(m_word); }
    ZuiLockGuard(const ZuiLockGuard&) = delete;
    ZuiLockGuard& operator=(const ZuiLockGuard&) = delete;

private:
    ZuiLockWord& m_word;
};
