// Spin locks on one word, for the short critical sections of the whole system: the name
// table, the block pools, array growth, the memory pools, the script lock and others.
// A holder must never block while it holds a lock word.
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
