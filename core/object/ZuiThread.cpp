// The fork-join worker pool, single threads, the sleeping lock attempt, the blocking lock and
// the pipe wake-up signal, and the processor count.
//
// The pool is one process-wide set of 32 records. m_fork hands a job record (on the forking
// thread's stack) to each worker of the fork by a store into the worker's atomic job slot;
// each worker runs the job on its own record and adds one to the job's done counter; the
// forking thread is worker 0, runs its own share and then waits for the counter to reach the
// fork's worker count. Idle workers, and a forking thread whose shares are not done, spin a
// short while and then sleep on a futex word of their record, so a pool that is not in use
// costs no processor time; the forking thread wakes every sleeping worker of the fork itself,
// each right after its job store (a worker woken by another woken worker would start a
// scheduling delay later, and on a busy machine the forking thread would take most shares
// before the others arrived), and the last share done wakes the forking thread.
// m_forkShares cuts work into more shares than workers, taken as
// the workers come, and takes its job back from workers that have not started it when every
// share is taken. Suspending the pool only makes idle workers sleep at once; nothing is ever
// stopped by a signal.
//
// One fork at a time owns the pool: a thread outside the pool takes it with a lock word for
// the whole of its fork (making or rebuilding it first when needed), and the jobs of that
// fork may fork again on it only from a single-threaded section. Any other fork runs whole
// on its own thread, so forks never wait for one another.
#include "ZuiThread.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

const unsigned kMaxWorkers = 32;
// How long an idle worker spins looking for a job, and a forking thread for its shares,
// before it sleeps: long enough to bridge the gap between the forks of consecutive strips,
// short enough that a pool waiting for work leaves the processors to others.
const std::chrono::microseconds kSpinTime(20);
// The least work of a share of a fork by default (m_workersFor's units, bytes of pixels
// touched once): waking a sleeping worker costs some tens of microseconds, which a share
// should repay several times over.
const double kDefaultGrain = 128 * 1024;
// Turns a waiting thread spins with a pause before it starts yielding its processor, so that
// a wait also ends when there are more spinning threads than processors.
const unsigned kSpinsBeforeYield = 2000;
const char kWorkerName[] = "zu-worker";

// A short spin: more() pauses the processor and says whether the spin time is not over yet.
class Spin {
public:
    Spin() : m_until(std::chrono::steady_clock::now() + kSpinTime) {}
    bool more() {
        __builtin_ia32_pause();
        // The clock is read every 64 turns only.
        return (++m_turns & 63) != 0 || std::chrono::steady_clock::now() < m_until;
    }

private:
    std::chrono::steady_clock::time_point m_until;
    unsigned m_turns = 0;
};

// Sleeps while `word` holds 1 (a wake-up, a change of the word or a signal ends it early).
void futexWait(std::atomic<uint32_t>& word) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 1u, nullptr, nullptr,
            0);
}
void futexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

class Backoff {
public:
    void pause() {
        if (m_turns < kSpinsBeforeYield) {
            ++m_turns;
            __builtin_ia32_pause();
        } else {
            sched_yield();
        }
    }

private:
    unsigned m_turns = 0;
};

struct Pool {
    // Each record on a cache line of its own: idle workers poll their slots.
    struct alignas(64) Slot {
        ZuiThread r;
    };
    Slot slot[kMaxWorkers];
    ZuiThread& rec(unsigned i) { return slot[i].r; }
    // True when r is one of the pool's records (not a record of a job running alone).
    bool holds(const ZuiThread* r) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(r);
        return a >= reinterpret_cast<uintptr_t>(&slot[0]) &&
               a < reinterpret_cast<uintptr_t>(&slot[kMaxWorkers]);
    }

    std::atomic<unsigned> size{0}; // records in use (workers actually started, plus the caller)
    bool made = false;             // the pool has been made
    unsigned madeFor = 0;          // the worker count it was made for
    std::atomic<bool> suspended{false};
    std::atomic<ZuiThread*> owner{nullptr}; // the owner of the single-threaded section
    ZuiLockWord taken{0}; // held by the thread outside the pool whose fork is using it
    // Threads waiting in takePool: while there is one, a fork from outside runs alone rather
    // than taking the pool, so that forks one after another cannot keep the pool from it.
    std::atomic<unsigned> waiting{0};
};

// Made at load and never destroyed: parked worker threads may outlive static destruction.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}
Pool& g_poolAtLoad = pool();

// The record the current thread runs as: its own record in a worker thread, the forking
// record inside a fork; null elsewhere.
thread_local ZuiThread* t_self = nullptr;

// The value of sys.maxThread as last read on the settings thread: what other threads see.
std::atomic<int> g_maxThread{1};
// Made at each use: usable before this file's static initialisation has run.
ZuiName maxThreadKey() {
    return ZuiName("sys.maxThread");
}
struct MaxThreadLoader {
    MaxThreadLoader() { ZuiGlobals::def(maxThreadKey(), 1); }
} maxThreadLoader;
std::atomic<double> g_grain{0}; // 0: kDefaultGrain
std::atomic<long> g_online{0};
std::atomic<bool> g_onlineRead{false};
std::atomic<bool> g_limitNoted{false};

struct SingleStart {
    void (*fn)(void*);
    void* arg;
};

void* singleMain(void* p) {
    SingleStart* start = static_cast<SingleStart*>(p);
    start->fn(start->arg);
    free(start);
    return nullptr;
}

// Takes the pool's lock word, which a fork holds for its whole length: the pool operations
// outside a fork wait for a running fork to end rather than changing the pool under it. The
// forks that start meanwhile run alone (see fork), so the wait ends with the running fork.
void takePool(Pool& p) {
    if (ZuiLock::attempt(p.taken) == 0) return;
    p.waiting.fetch_add(1, std::memory_order_seq_cst);
    Backoff backoff;
    while (ZuiLock::attempt(p.taken) != 0) backoff.pause();
    p.waiting.fetch_sub(1, std::memory_order_release);
}

// Ends the pool's workers (the pool lock held): the pool runs on its caller alone until a
// fork finds another worker count wanted.
void killPool(Pool& p) {
    if (!p.made) return;
    unsigned size = p.size.load(std::memory_order_acquire);
    if (size <= 1) return;
    for (unsigned i = 1; i < size; ++i) p.rec(i).t_kill();
    p.size.store(1, std::memory_order_release);
    p.rec(0).count = 1;
}

// Marks the workers suspended or not (the pool lock held, or a fork on the pool running).
void suspendPool(Pool& p, bool suspend) {
    if (p.owner.load(std::memory_order_acquire) ||
        p.suspended.load(std::memory_order_acquire) == suspend)
        return;
    p.suspended.store(suspend, std::memory_order_release);
    unsigned size = p.size.load(std::memory_order_acquire);
    for (unsigned i = 1; i < size; ++i) {
        if (suspend)
            p.rec(i).t_suspend();
        else
            p.rec(i).t_resume();
    }
}

} // namespace

// A started thread. A pool worker is joinable, so that ending it can wait until it is gone
// before its record is used again; a single thread is detached.
struct ZuiThread::Worker {
    pthread_t thread;
    bool inPool;
    std::atomic<bool> stop{false};
    std::atomic<bool> suspended{false};

    // Wakes the thread sleeping on r's word, if it sleeps or is about to. The sleeper sets the
    // word before it looks for its reason to wake, and the waker sets that reason before it
    // looks at the word (both sequentially consistent): one of them sees the other.
    static void wake(ZuiThread& r) {
        if (r.m_parked.exchange(0, std::memory_order_seq_cst) == 1) futexWake(r.m_parked);
    }

    // Sleeps on r's word until woken or until ready() holds.
    template <class F> static void sleep(ZuiThread& r, F&& ready) {
        r.m_parked.store(1, std::memory_order_seq_cst);
        while (r.m_parked.load(std::memory_order_seq_cst) == 1 && !ready()) futexWait(r.m_parked);
        r.m_parked.store(0, std::memory_order_relaxed);
    }

    // Runs a job handed to `self`, as one of the job's `count` workers, and counts it done; the
    // last share done wakes the forking thread.
    static void run(ZuiThread* self, Job* job) {
        // The job record may vanish as soon as the counter reaches the count: read it first.
        const Fn fn = job->fn;
        void* const arg = job->arg;
        std::atomic<unsigned>* const done = job->done;
        const unsigned count = job->count;
        ZuiThread* const caller = job->caller;
        // The job may come while the record runs a share of another (m_forkShares numbers
        // its shares on the record): it runs as the record's own worker.
        self->runShare(count, fn, arg);
        if (done->fetch_add(1, std::memory_order_seq_cst) + 1 == count) wake(*caller);
    }

    // The loop of a pool worker: run the job that lands in the slot, spin a short while when
    // there is none, then sleep until a job, a stop or (when it went to sleep suspended) a
    // resume.
    static void* loop(void* arg) {
        ZuiThread* self = static_cast<ZuiThread*>(arg);
        Worker* w = self->m_worker;
        t_self = self;
        // Named so that debuggers and process listings tell pool workers apart; by the thread
        // itself, which is one call, where naming another thread writes a file of the
        // system's on the thread that starts the pool.
        pthread_setname_np(pthread_self(), kWorkerName);
        Spin spin;
        for (;;) {
            if (w->stop.load(std::memory_order_acquire)) break;
            if (self->m_job.load(std::memory_order_relaxed) != nullptr) {
                if (Job* job = self->m_job.exchange(nullptr, std::memory_order_acq_rel))
                    run(self, job);
                spin = Spin();
                continue;
            }
            if (!w->suspended.load(std::memory_order_acquire) && spin.more()) continue;
            const bool sleptSuspended = w->suspended.load(std::memory_order_seq_cst);
            sleep(*self, [&] {
                return w->stop.load(std::memory_order_seq_cst) ||
                       self->m_job.load(std::memory_order_seq_cst) != nullptr ||
                       (sleptSuspended && !w->suspended.load(std::memory_order_seq_cst));
            });
            spin = Spin();
        }
        t_self = nullptr;
        return nullptr;
    }

    // Starts the worker thread of record r; false when it cannot be started.
    static bool start(ZuiThread& r) {
        Worker* w = new Worker;
        w->inPool = true;
        r.m_worker = w;
        if (pthread_create(&w->thread, nullptr, &loop, &r) != 0) {
            r.m_worker = nullptr;
            delete w;
            return false;
        }
        return true;
    }

    // Makes the pool for `wanted` workers. A worker thread that cannot be started ends the
    // making: the pool size counts only started workers (their indices stay contiguous), so
    // that every fork ends.
    static void makePool(unsigned wanted) {
        Pool& p = pool();
        unsigned started = 1;
        for (unsigned i = 1; i < wanted; ++i) {
            ZuiThread& r = p.rec(i);
            r.index = r.m_slot = i;
            r.count = wanted;
            r.m_job.store(nullptr, std::memory_order_relaxed);
            if (!start(r)) break;
            started = i + 1;
        }
        if (started < wanted)
            ZuiSys::error("%Wonly %d of %d worker threads could be started\n",
                          static_cast<int>(started), static_cast<int>(wanted));
        for (unsigned i = 0; i < started; ++i) {
            p.rec(i).index = i;
            p.rec(i).count = started;
        }
        p.rec(0).m_job.store(nullptr, std::memory_order_relaxed);
        p.made = true;
        p.madeFor = wanted;
        p.size.store(started, std::memory_order_release);
    }
};

// ---------------------------------------------------------------------------------------
// Counting

extern "C" int zucGetAvailableProcessors() {
    if (!g_onlineRead.load(std::memory_order_acquire)) {
        g_online.store(sysconf(_SC_NPROCESSORS_ONLN), std::memory_order_relaxed);
        g_onlineRead.store(true, std::memory_order_release);
    }
    long n = g_online.load(std::memory_order_relaxed);
    if (n == 0) return 1;
    // Compared as unsigned, so an error reading (-1) also becomes 8.
    if (static_cast<unsigned long>(n) > 8) return 8;
    return static_cast<int>(n);
}

void ZuiThread::setOnlineProcessors(long online) {
    g_online.store(online, std::memory_order_relaxed);
    g_onlineRead.store(true, std::memory_order_release);
    g_limitNoted.store(false, std::memory_order_relaxed);
}

int ZuiThread::getMaxThread() {
    // Outside a fork the settings thread reads the setting itself (it may be an expression);
    // inside one, and on any other thread, the value it last read stands.
    if (!t_self && ZuiGlobals::onSettingsThread())
        if (ZuiPlug* p = ZuiGlobals::ref(maxThreadKey(), ZuiPlug::IntType, 1))
            g_maxThread.store(p->asInt(), std::memory_order_relaxed);
    return g_maxThread.load(std::memory_order_relaxed);
}

void ZuiThread::setMaxThread(int n) {
    g_maxThread.store(n, std::memory_order_relaxed);
    if (ZuiGlobals::onSettingsThread())
        if (ZuiPlug* p = ZuiGlobals::ref(maxThreadKey(), ZuiPlug::IntType, 1)) p->set(n);
}

unsigned ZuiThread::m_nproc() {
    int wanted = getMaxThread();
    if (wanted < 2) return 1;
    unsigned n = static_cast<unsigned>(wanted);
    unsigned nproc = static_cast<unsigned>(zucGetAvailableProcessors());
    if (n > nproc) {
        if (!g_limitNoted.exchange(true, std::memory_order_relaxed))
            ZuiSys::error("%Imulti-threading limited to %d processors\n", static_cast<int>(nproc));
        n = nproc;
    }
    return n < kMaxWorkers ? n : kMaxWorkers;
}

unsigned ZuiThread::m_size() {
    return pool().size.load(std::memory_order_acquire);
}

bool ZuiThread::inForkShare() {
    return t_self != nullptr;
}

// ---------------------------------------------------------------------------------------
// The pool

void ZuiThread::m_fork(Fn fn, void* arg) {
    fork(fn, arg, kMaxWorkers, false);
}

void ZuiThread::m_fork(Fn fn, void* arg, unsigned most) {
    fork(fn, arg, most, false);
}

namespace {

// The shares of m_forkShares. Worker w of k owns the block of shares w s / k to
// (w + 1) s / k, the part a static split would give it, so that forks over the same strip
// leave each worker on the rows it touched last; it takes its own shares first, then those
// left in the other blocks. Each share runs with the record numbered as that share.
struct SharesJob {
    ZuiThread::Fn fn;
    void* arg;
    unsigned shares;
    // The next share of each block, counted from the block's start.
    struct alignas(64) Next {
        std::atomic<unsigned> n{0};
    } next[kMaxWorkers];
};

void runShares(ZuiThread* self, void* arg) {
    SharesJob* j = static_cast<SharesJob*>(arg);
    const unsigned index = self->index, count = self->count;
    const uint64_t k = count, s = j->shares;
    for (uint64_t b = 0; b < k; b++) {
        const uint64_t block = (index + b) % k;
        const unsigned first = unsigned(block * s / k), end = unsigned((block + 1) * s / k);
        for (unsigned i;
             (i = first + j->next[block].n.fetch_add(1, std::memory_order_relaxed)) < end;) {
            self->index = i;
            self->count = j->shares;
            j->fn(self, j->arg);
        }
    }
    self->index = index;
    self->count = count;
}

} // namespace

void ZuiThread::m_forkShares(Fn fn, void* arg, unsigned shares, unsigned most) {
    if (shares == 0) return;
    SharesJob job;
    job.fn = fn;
    job.arg = arg;
    job.shares = shares;
    fork(&runShares, &job, std::min(std::min(most, shares), kMaxWorkers), true);
}

void ZuiThread::fork(Fn fn, void* arg, unsigned most, bool revocable) {
    Pool& p = pool();
    ZuiThread* self = t_self;
    ZuiThread* owner = p.owner.load(std::memory_order_acquire);
    ZuiThread* caller;
    unsigned size;
    if (!self) {
        // A thread outside the pool takes the pool for the whole fork. One that finds it taken
        // by another thread's fork, or wanted by a thread suspending, resuming or ending it,
        // runs its job whole, as the only worker, and so does a fork asking for one worker;
        // running as that record keeps the job's own forks and sections away from the pool.
        if (most <= 1 || p.waiting.load(std::memory_order_seq_cst) != 0 ||
            ZuiLock::attempt(p.taken) != 0) {
            ZuiThread alone;
            t_self = &alone;
            fn(&alone, arg);
            t_self = nullptr;
            return;
        }
        owner = p.owner.load(std::memory_order_acquire); // read again now that it is ours
        unsigned wanted = m_nproc();
        if (p.made && wanted != p.madeFor) {
            killPool(p);
            p.made = false;
        }
        if (!p.made) Worker::makePool(wanted);
        caller = &p.rec(0);
        size = std::min(p.size.load(std::memory_order_acquire), most);
    } else if (owner != self) {
        // A job that forks again outside a single-threaded section of its own (or a job
        // running alone that forks again): the pool is busy with the outer fork, so the job
        // runs whole on the calling thread.
        ZuiThread solo;
        fn(&solo, arg);
        return;
    } else {
        // A nested fork by the section's owner, on the whole pool: wait until every worker
        // has taken its earlier job before handing out the new one.
        caller = owner;
        size = p.size.load(std::memory_order_acquire);
        for (unsigned i = 0; i < size; ++i) {
            if (&p.rec(i) == caller) continue;
            Backoff backoff;
            while (p.rec(i).m_job.load(std::memory_order_acquire) != nullptr) backoff.pause();
        }
    }

    std::atomic<unsigned> done{1};
    Job job{fn, arg, &done, size, caller, revocable};
    p.owner.store(nullptr, std::memory_order_release);
    if (p.suspended.load(std::memory_order_acquire)) suspendPool(p, false);
    // Workers 1 to size - 1 of a fork from outside; every other record of a nested one.
    for (unsigned i = 0, handed = 1; handed < size; ++i) {
        ZuiThread& r = p.rec(i);
        if (&r == caller) continue;
        ++handed;
        // A worker that already has its share may enter a section and fork again before this
        // hand-out reaches every worker: a job only goes into an empty slot, never over another.
        // The worker of a taken slot may be asleep, its job not yet announced by the other
        // hand-out: it is woken before waiting for it.
        Job* empty = nullptr;
        if (!r.m_job.compare_exchange_strong(empty, &job, std::memory_order_seq_cst)) {
            Worker::wake(r);
            Backoff backoff;
            do {
                empty = nullptr;
                backoff.pause();
            } while (!r.m_job.compare_exchange_weak(empty, &job, std::memory_order_seq_cst));
        }
        Worker::wake(r);
    }

    ZuiThread* outerSelf = t_self;
    t_self = caller;
    caller->runShare(size, fn, arg);
    if (revocable) {
        // Every share is taken: take the job back from the workers that have not started it.
        for (unsigned i = 0, handed = 1; handed < size; ++i) {
            ZuiThread& r = p.rec(i);
            if (&r == caller) continue;
            ++handed;
            Job* mine = &job;
            if (r.m_job.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel))
                done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Wait for the other shares, running any job of a nested fork that lands in our record;
    // after a short spin, sleep until the last share or such a job wakes us.
    Spin spin;
    while (done.load(std::memory_order_acquire) < size) {
        if (caller->m_job.load(std::memory_order_relaxed) != nullptr) {
            if (Job* nested = caller->m_job.exchange(nullptr, std::memory_order_acq_rel))
                Worker::run(caller, nested);
            spin = Spin();
        } else if (!spin.more()) {
            Worker::sleep(*caller, [&] {
                return done.load(std::memory_order_seq_cst) >= size ||
                       caller->m_job.load(std::memory_order_seq_cst) != nullptr;
            });
            spin = Spin();
        }
    }
    t_self = outerSelf;
    p.owner.store(owner, std::memory_order_release);
    if (!self) ZuiLock::release(p.taken);
}

void ZuiThread::runShare(unsigned count, Fn fn, void* arg) {
    const unsigned outerIndex = index, outerCount = this->count;
    index = m_slot;
    this->count = count;
    fn(this, arg);
    index = outerIndex;
    this->count = outerCount;
}

unsigned ZuiThread::m_workersFor(double work) {
    const double grain = forkGrain();
    if (!(work >= 2 * grain)) return 1;
    const unsigned n = m_nproc();
    return work / grain < double(n) ? unsigned(work / grain) : n;
}

void ZuiThread::setForkGrain(double units) {
    g_grain.store(units > 0 ? units : 0, std::memory_order_relaxed);
}

double ZuiThread::forkGrain() {
    const double g = g_grain.load(std::memory_order_relaxed);
    return g > 0 ? g : kDefaultGrain;
}

// Outside a fork these wait for the pool as a fork does; inside a share of one (where the
// pool is in use by that very fork) they do nothing.
void ZuiThread::m_kill() {
    if (t_self) return;
    Pool& p = pool();
    takePool(p);
    killPool(p);
    ZuiLock::release(p.taken);
}

void ZuiThread::m_suspend() {
    if (t_self) return;
    Pool& p = pool();
    takePool(p);
    suspendPool(p, true);
    ZuiLock::release(p.taken);
}

void ZuiThread::m_resume() {
    if (t_self) return;
    Pool& p = pool();
    takePool(p);
    suspendPool(p, false);
    ZuiLock::release(p.taken);
}

bool ZuiThread::m_suspended() {
    Pool& p = pool();
    return p.size.load(std::memory_order_acquire) == 0 ||
           p.suspended.load(std::memory_order_acquire);
}

void ZuiThread::m_single(ZuiLockWord& word) {
    Pool& p = pool();
    ZuiThread* self = t_self;
    Backoff backoff;
    while (ZuiLock::attempt(word) != 0) {
        // The holder may fork again and wait for our share: run it while we wait.
        Job* job = self ? self->m_job.exchange(nullptr, std::memory_order_acq_rel) : nullptr;
        if (job) {
            Worker::run(self, job);
            backoff = Backoff();
        } else {
            backoff.pause();
        }
    }
    // Only a worker of the fork that owns the pool may fork on it from the section; for a
    // job running alone, or a thread outside any fork, the section is only a lock.
    if (p.holds(self)) p.owner.store(self, std::memory_order_release);
}

void ZuiThread::m_multi(ZuiLockWord& word) {
    Pool& p = pool();
    if (p.holds(t_self)) p.owner.store(nullptr, std::memory_order_release);
    ZuiLock::release(word);
}

// ---------------------------------------------------------------------------------------
// Single threads and the per-record operations

ZuiThread::ZuiThread() {}

ZuiThread::~ZuiThread() {
    t_kill();
}

ZuiThread* ZuiThread::t_create(void (*fn)(void* arg), void* arg) {
    ZuiThread* r = new ZuiThread;
    Worker* w = new Worker;
    w->inPool = false;
    r->m_worker = w;
    SingleStart* start = static_cast<SingleStart*>(malloc(sizeof(SingleStart)));
    if (!start) {
        delete r;
        return nullptr;
    }
    start->fn = fn;
    start->arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&w->thread, &attr, &singleMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        free(start);
        delete r;
        return nullptr;
    }
    return r;
}

// A pool worker is suspended by a mark that makes it park as soon as it is idle (a job that
// lands in its slot still wakes it, so no work is lost) and resumed by clearing the mark and
// waking it. A single thread cannot be stopped safely from outside: for it these only mark
// the record.
void ZuiThread::t_suspend() {
    if (m_worker) m_worker->suspended.store(true, std::memory_order_seq_cst);
}

void ZuiThread::t_resume() {
    if (!m_worker) return;
    m_worker->suspended.store(false, std::memory_order_seq_cst);
    if (m_worker->inPool) Worker::wake(*this);
}

// A pool worker is told to stop, woken and joined, so it is gone before its record is used
// again. A single thread cannot be cancelled safely (cancellation does not unwind through
// waits in C++ code): its record only forgets it, and the thread runs until its function
// returns.
void ZuiThread::t_kill() {
    Worker* w = m_worker;
    if (!w) return;
    if (w->inPool) {
        w->stop.store(true, std::memory_order_seq_cst);
        Worker::wake(*this);
        pthread_join(w->thread, nullptr);
    } else {
        w->stop.store(true, std::memory_order_release);
    }
    m_worker = nullptr;
    delete w;
}

// ---------------------------------------------------------------------------------------
// Locks

void ZuiLock::acquireNice(ZuiLockWord& w, double seconds) {
    while (attempt(w) != 0) ZuiSys::sleep(seconds);
}

ZuiSLock::ZuiSLock() {
    m_mutex = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
    pthread_mutex_init(m_mutex, nullptr);
}

ZuiSLock::~ZuiSLock() {
    // Unlock when still held (by the destroying thread); unlocking a free mutex is undefined.
    int rc = pthread_mutex_trylock(m_mutex);
    if (rc == 0 || rc == EBUSY) pthread_mutex_unlock(m_mutex);
    pthread_mutex_destroy(m_mutex);
    free(m_mutex);
}

void ZuiSLock::acquire() {
    pthread_mutex_lock(m_mutex);
    m_pid = static_cast<int>(getpid());
}

void ZuiSLock::release() {
    pthread_mutex_unlock(m_mutex);
}

ZuiCond::ZuiCond() {
    m_fds = static_cast<int*>(malloc(2 * sizeof(int)));
    if (pipe(m_fds) != 0) {
        ZuiSys::error("%Ecannot make a pipe for a wake-up signal\n");
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    for (int i = 0; i < 2; ++i) fcntl(m_fds[i], F_SETFL, fcntl(m_fds[i], F_GETFL) | O_NONBLOCK);
}

ZuiCond::~ZuiCond() {
    if (m_fds[0] >= 0) close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
    free(m_fds);
}

void ZuiCond::pulse() {
    char c = 0;
    // A full pipe already holds pulses enough to wake any waiter.
    ssize_t n = write(m_fds[1], &c, 1);
    (void)n;
}

int ZuiCond::waitFor(double seconds) {
    struct pollfd pfd;
    pfd.fd = m_fds[0];
    pfd.events = POLLIN;
    pfd.revents = 0;
    if (seconds > 1e9) seconds = 1e9; // beyond any wait that matters; keeps time_t in range
    if (seconds >= 0) {
        struct timespec limit;
        limit.tv_sec = static_cast<time_t>(seconds);
        long usec = static_cast<long>((seconds - static_cast<double>(limit.tv_sec)) * 1e6);
        limit.tv_nsec = usec * 1000;
        ppoll(&pfd, 1, &limit, nullptr);
    } else {
        ppoll(&pfd, 1, nullptr, nullptr);
    }
    char c;
    return static_cast<int>(read(m_fds[0], &c, 1));
}
