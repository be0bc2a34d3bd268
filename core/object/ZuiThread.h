// The fork-join worker pool, single long-lived threads, and the blocking lock and wake-up
// signal. m_fork runs one function on every worker of the pool, each taking its own share
// of the work by its index; the forking thread is worker 0 and takes part. A fork may ask
// for fewer workers than the pool has (m_workersFor says how many a given amount of work is
// worth): the others are not woken, and a fork of one worker runs on the calling thread
// without touching the pool.
//
// Who may fork, and what concurrent forks do:
// - Any thread outside the pool may fork: the main thread, a thread started by t_create, or
//   any other. Its fork takes the whole pool until it returns. A fork by another thread
//   outside the pool meanwhile does not wait for the pool: it runs its job whole on its own
//   thread, as the only worker (index 0, count 1), and the forks inside that job run whole
//   on that thread too. Either way every share runs exactly once; two forks that run at
//   once must not share state kept per worker index.
// - A job that forks again runs the new fork whole on its own thread, except from inside a
//   single-threaded section (m_single) of a fork that holds the pool: that fork uses the
//   pool's workers.
// - m_kill, m_suspend and m_resume take the pool as a fork does: called outside a fork they
//   wait for a fork running on another thread to end (and a fork meanwhile runs whole on its
//   own thread); called from a share of a fork they do nothing.
#pragma once

#include "ZuiLock.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

// The rules for code running in a share of a fork (no plug writes, no plug evaluations, no
// nodes made, moved or connected, no compiling) are checked in debug and sanitizer builds.
#if !defined(NDEBUG) || defined(ZU_ASAN) || defined(ZU_TSAN)
#define ZU_CHECK_FORK_SHARES 1
#else
#define ZU_CHECK_FORK_SHARES 0
#endif

class ZuiThread {
public:
    typedef void (*Fn)(ZuiThread* self, void* arg);

    // A job handed to the workers of one fork: it lives on the forking thread's stack.
    struct Job {
        Fn fn;
        void* arg;
        std::atomic<unsigned>* done;
        unsigned count;    // the workers of the fork
        ZuiThread* caller; // the forking record, woken when the last share is done
        bool revocable;    // the caller may take it back from a worker that has not started it
    };

    // The share a function of a fork runs as: the worker's number (0 for the forking thread)
    // and the fork's worker count, or under m_forkShares the share's number and count.
    unsigned index = 0;
    unsigned count = 1;

    ZuiThread();
    ~ZuiThread();
    ZuiThread(const ZuiThread&) = delete;
    ZuiThread& operator=(const ZuiThread&) = delete;

    // The pool.
    static unsigned m_nproc();
    static void m_fork(Fn fn, void* arg);
    // The same on at most `most` workers (at least one): workers 0 to n - 1 each run a share,
    // with `count` n. A nested fork from a single-threaded section uses the whole pool.
    static void m_fork(Fn fn, void* arg, unsigned most);
    // Runs fn once for each of `shares` shares (index 0 to shares - 1, count `shares`) on at
    // most `most` workers, each worker taking the next share left until none is: a worker
    // that starts late or runs slowly (on a loaded machine) takes fewer, and one that has not
    // taken the job when every share is taken is not waited for. For work cut into
    // independent pieces by index; nothing may be kept per worker by index.
    static void m_forkShares(Fn fn, void* arg, unsigned shares, unsigned most);
    // The shares to cut work of `pieces` independent pieces into for `workers` workers: one
    // for a single worker, else a few per worker (so that the others make up for one that is
    // slowed down), no more than the pieces.
    static unsigned m_sharesFor(unsigned workers, unsigned pieces) {
        const unsigned perWorker = 4;
        if (workers <= 1 || pieces <= 1) return 1;
        return pieces < workers * perWorker ? pieces : workers * perWorker;
    }
    // The workers worth a fork over `work` units of pixel work (a unit is a byte of pixels
    // read or written once; heavier work counts more per byte): as many as the pool would
    // have (m_nproc) but no more than give each share at least the grain, and at least 1.
    static unsigned m_workersFor(double work);
    // The least work a share is given (units as m_workersFor). Tests lower it so that small
    // images still spread over every worker; 0 restores the default.
    static void setForkGrain(double units);
    static double forkGrain();
    static void m_kill();
    static void m_suspend();
    static void m_resume();
    static bool m_suspended();
    static void m_single(ZuiLockWord& word);
    static void m_multi(ZuiLockWord& word);

    // The number of workers of the pool, the forking thread included: 0 before the first
    // fork, 1 after m_kill; a worker thread that could not be started is not counted.
    static unsigned m_size();

    // Whether the calling thread is running a share of a fork: a pool worker, or the forking
    // thread until its fork ends. Such code does pixel work only (ZuiEval.h says what an
    // expression may do there); debug and sanitizer builds check it (ZU_CHECK_FORK_SHARES).
    static bool inForkShare();

    // The wanted worker count: the setting sys.maxThread. The settings thread reads the
    // plug (outside a fork); other threads, and the workers of a fork, get the value it last
    // read. setMaxThread sets the setting (from the settings thread; from another thread it
    // only changes the value seen until the settings thread reads the plug again).
    static int getMaxThread();
    static void setMaxThread(int n);

    // Replaces the online processor count read from the system with `online` (tests inject
    // counts this way so they behave the same on any machine); the same capping applies and
    // the one-time note may be given again.
    static void setOnlineProcessors(long online);

    // Single threads: starts a detached thread running fn(arg); null when it cannot start.
    static ZuiThread* t_create(void (*fn)(void* arg), void* arg);
    void t_suspend();
    void t_resume();
    void t_kill();

    struct Worker; // the pool's per-worker state (private to the implementation)

private:
    friend struct Worker;
    static void fork(Fn fn, void* arg, unsigned most, bool revocable);
    // Runs fn as this record's share of a fork of `count` workers, then gives the record back
    // the numbering of the fork it was in.
    void runShare(unsigned count, Fn fn, void* arg);
    unsigned m_slot = 0; // the record's place in the pool: its index outside the shares
    std::atomic<Job*> m_job{nullptr};
    // 1 while the record's thread sleeps (or is about to) on this word: an idle worker, or a
    // forking thread waiting for its shares. A waker clears it and wakes the sleeper.
    std::atomic<uint32_t> m_parked{0};
    Worker* m_worker = nullptr;
};

// A blocking lock on a mutex. A second acquire by the holder blocks for ever.
class ZuiSLock {
public:
    ZuiSLock();
    ~ZuiSLock();
    void acquire();
    void release();

private:
    int m_pid = 0;
    pthread_mutex_t* m_mutex;
};

// A wake-up signal on a pipe: pulse() writes one byte, waitFor() takes one.
class ZuiCond {
public:
    ZuiCond();
    ~ZuiCond();
    void pulse();
    // Waits at most `seconds` (0 only polls, negative without limit); answers 1 when a pulse
    // was taken, -1 when none was waiting.
    int waitFor(double seconds);

private:
    int* m_fds;
};

extern "C" int zucGetAvailableProcessors();
