// The lock of libzuio. It is a binary semaphore rather than a plain mutex: the memory pipe
// and the viewer take it in one thread and release it in another, which a mutex forbids.
// Every allocator and buffer that needs a lock derives from it.
#pragma once

class FLsema {
public:
    // A lock that starts free, or held at once when `count` is 0. The second argument is
    // kept for the callers that pass one; it has no effect.
    explicit FLsema(int count = 1, long unused = 0);
    // Releases, then destroys the lock.
    ~FLsema();
    FLsema(const FLsema&) = delete;
    FLsema& operator=(const FLsema&) = delete;

    // Blocks until the lock is taken: 0, or -1 when the lock could not be made.
    int lock(long unused = 0);
    // Takes the lock when it is free: 0, else EBUSY; -1 when the lock could not be made.
    int trylock();
    // Frees the lock, from any thread, and wakes one waiter: 0, or -1 without a lock.
    // Freeing a free lock leaves it free.
    int unlock(long unused = 0);
    // As unlock, but the waiter is signalled after the lock's own mutex is released, so that
    // it does not wake only to sleep again on that mutex. Only for a lock that outlives the
    // call whichever thread it wakes: a waiter that goes on to destroy the lock needs unlock.
    int wake();
    // The spin count is kept for the callers that set one; waiting never spins.
    void setspin(int n) { m_spin = n; }
    int poll() { return 0; }

private:
    struct Sem;
    Sem* m_sem;
    int m_spin;
};
