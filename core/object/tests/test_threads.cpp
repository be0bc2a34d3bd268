// Tests of the worker pool (worker counts, fork-join shares, rebuilding, suspension, single
// sections and nested forks, forks from several threads at once, ending), single threads, the
// spin and blocking locks and the pipe wake-up signal. The processor count is always injected,
// so the tests behave the same on any machine.
#include "ZuiThread.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
// How many more thread starts succeed; negative for no limit.
std::atomic<int> g_startsAllowed{-1};
} // namespace

// Thread starts fail on request: this definition stands before the C library's for the whole
// process and passes each start through to it unless the allowance is used up.
extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attr,
                              void* (*fn)(void*), void* __restrict arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int allowed = g_startsAllowed.load();
    while (allowed > 0 && !g_startsAllowed.compare_exchange_weak(allowed, allowed - 1)) {
    }
    if (allowed == 0) return EAGAIN;
    return real(thread, attr, fn, arg);
}

namespace {

// The pool's worker threads (named so by the pool), with their states, for each thread of
// this process (other threads, such as a sanitizer's own, are left out).
std::vector<char> workerStates() {
    std::vector<char> states;
    DIR* d = opendir("/proc/self/task");
    if (!d) return states;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string comm, line;
        std::getline(std::ifstream(dir + "/comm"), comm);
        std::getline(std::ifstream(dir + "/stat"), line);
        size_t paren = line.rfind(')');
        if (comm != "zu-worker" || paren == std::string::npos || paren + 2 >= line.size())
            continue; // another thread, or one that has just ended
        // A joined thread can still be listed for a moment while the kernel finishes it.
        const char state = line[paren + 2];
        if (state == 'Z' || state == 'X' || state == 'x') continue;
        states.push_back(state);
    }
    closedir(d);
    return states;
}

// The number of the pool's worker threads, once it is `expected`: a thread the pool has
// joined can still be listed for a moment while the kernel finishes it, and on a loaded
// machine that moment can be long. Gives up after two seconds and answers the last count.
int workerThreads(int expected) {
    int n = int(workerStates().size());
    for (int i = 0; i < 2000 && n != expected; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = int(workerStates().size());
    }
    return n;
}

// True when every worker thread is asleep (parked).
bool workersAsleep() {
    for (char state : workerStates())
        if (state != 'S' && state != 'D') return false;
    return true;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// What the workers of one fork saw.
struct Shares {
    std::atomic<unsigned> calls{0};
    std::atomic<uint64_t> indices{0}; // one bit per index seen
    std::atomic<unsigned> repeated{0};
    std::atomic<unsigned> wrongCount{0};
    unsigned expectedCount = 0;
    pthread_t caller;
    std::atomic<bool> index0OnCaller{false};

    static void job(ZuiThread* self, void* arg) {
        Shares* s = static_cast<Shares*>(arg);
        s->calls.fetch_add(1);
        uint64_t bit = uint64_t(1) << self->index;
        if (s->indices.fetch_or(bit) & bit) s->repeated.fetch_add(1);
        if (self->count != s->expectedCount) s->wrongCount.fetch_add(1);
        if (self->index == 0 && pthread_equal(pthread_self(), s->caller))
            s->index0OnCaller.store(true);
    }

    // Forks once (on at most `most` workers when it is not 0) and checks that each of `n`
    // workers ran exactly one share.
    static void forkAndCheck(unsigned n, unsigned most = 0) {
        Shares s;
        s.expectedCount = n;
        s.caller = pthread_self();
        if (most)
            ZuiThread::m_fork(&job, &s, most);
        else
            ZuiThread::m_fork(&job, &s);
        EXPECT_EQ(s.calls.load(), n);
        EXPECT_EQ(s.indices.load(), (uint64_t(1) << n) - 1);
        EXPECT_EQ(s.repeated.load(), 0u);
        EXPECT_EQ(s.wrongCount.load(), 0u);
        EXPECT_TRUE(s.index0OnCaller.load());
    }
};

void noop(ZuiThread*, void*) {}

class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        // A pool made for one worker, so that the next wanted count rebuilds it.
        ZuiThread::setOnlineProcessors(8);
        ZuiThread::setMaxThread(1);
        ZuiThread::m_fork(&noop, nullptr);
        ASSERT_EQ(workerThreads(0), 0);
    }
    void TearDown() override {
        ZuiThread::m_kill();
        ZuiThread::setMaxThread(1);
        ZuiThread::m_resume();
    }
    // Sets the wanted count and the injected processor count.
    void use(int maxThread, long processors) {
        ZuiThread::setOnlineProcessors(processors);
        ZuiThread::setMaxThread(maxThread);
    }
};

TEST_F(Pool, WorkerCountFollowsMaxThreadAndProcessors) {
    struct Case {
        int maxThread;
        long processors;
        unsigned workers;
        const char* note; // the processor count in the "limited to" note, null for none
    };
    const Case cases[] = {
        // clang-format off
        {1, 8, 1, nullptr},
        {0, 8, 1, nullptr},
        {-5, 8, 1, nullptr},
        {2, 8, 2, nullptr},
        {4, 2, 2, "2"},
        {8, 8, 8, nullptr},
        {16, 12, 8, "8"},
        {5, 5, 5, nullptr},
        {6, 0, 1, "1"},
        {3, -1, 3, nullptr},
        {100, -1, 8, "8"},
        {9, 64, 8, "8"},
    }; // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("maxThread " + std::to_string(c.maxThread) + ", processors " +
                     std::to_string(c.processors));
        use(c.maxThread, c.processors);
        MessageCapture capture;
        EXPECT_EQ(ZuiThread::m_nproc(), c.workers);
        Shares::forkAndCheck(c.workers);
        EXPECT_EQ(ZuiThread::m_size(), c.workers);
        EXPECT_EQ(workerThreads(int(c.workers) - 1), int(c.workers) - 1);
        std::string expected =
            c.note ? std::string("info: multi-threading limited to ") + c.note + " processors\n"
                   : "";
        EXPECT_EQ(capture.text(), expected);
    }
}

TEST_F(Pool, OneWorkerRunsOnTheCallerAlone) {
    use(1, 8);
    Shares::forkAndCheck(1);
    EXPECT_EQ(ZuiThread::m_size(), 1u);
    EXPECT_EQ(workerThreads(0), 0);
}

TEST_F(Pool, LimitNoteIsGivenOncePerProcessorReading) {
    use(4, 2);
    MessageCapture capture;
    for (int i = 0; i < 4; i++) Shares::forkAndCheck(2);
    const std::string note = "info: multi-threading limited to 2 processors\n";
    EXPECT_EQ(capture.text(), note);
    // A new reading may give it again.
    ZuiThread::setOnlineProcessors(2);
    for (int i = 0; i < 2; i++) Shares::forkAndCheck(2);
    EXPECT_EQ(occurrences(capture.text(), note), 2u);
}

TEST_F(Pool, ChangedCountRebuildsThePool) {
    use(4, 8);
    Shares::forkAndCheck(4);
    EXPECT_EQ(workerThreads(3), 3);
    ZuiThread::setMaxThread(2);
    Shares::forkAndCheck(2);
    EXPECT_EQ(ZuiThread::m_size(), 2u);
    EXPECT_EQ(workerThreads(1), 1); // the old workers are gone
    ZuiThread::setMaxThread(6);
    Shares::forkAndCheck(6);
    EXPECT_EQ(workerThreads(5), 5);
}

// Fills an array by interleaved shares and sums bands of it per worker.
struct FillJob {
    static const size_t n = 1 << 18;
    std::vector<uint64_t> values = std::vector<uint64_t>(n, 0);
    uint64_t bandSums[32] = {};

    static uint64_t valueAt(size_t i) { return (i * 0x9E3779B97F4A7C15ull) ^ (i >> 3); }

    static void fill(ZuiThread* self, void* arg) {
        FillJob* j = static_cast<FillJob*>(arg);
        for (size_t i = self->index; i < n; i += self->count) j->values[i] += valueAt(i);
    }
    static void sumBands(ZuiThread* self, void* arg) {
        FillJob* j = static_cast<FillJob*>(arg);
        size_t from = n * self->index / self->count, to = n * (self->index + 1) / self->count;
        uint64_t sum = 0;
        for (size_t i = from; i < to; i++) sum += j->values[i] * 3 + 1;
        j->bandSums[self->index] = sum;
    }
    uint64_t run() {
        ZuiThread::m_fork(&fill, this);
        ZuiThread::m_fork(&sumBands, this);
        uint64_t total = 0;
        for (uint64_t s : bandSums) total += s;
        return total;
    }
};

TEST_F(Pool, ForkJoinResultsDoNotDependOnTheWorkerCount) {
    use(1, 8);
    FillJob one;
    uint64_t totalOne = one.run();
    use(8, 8);
    FillJob eight;
    uint64_t totalEight = eight.run();
    EXPECT_EQ(ZuiThread::m_size(), 8u);
    EXPECT_EQ(totalOne, totalEight);
    // Every element was written exactly once.
    for (size_t i = 0; i < FillJob::n; i++) {
        ASSERT_EQ(one.values[i], FillJob::valueAt(i)) << i;
        ASSERT_EQ(eight.values[i], FillJob::valueAt(i)) << i;
    }
}

TEST_F(Pool, IdleWorkersPark) {
    use(4, 8);
    Shares::forkAndCheck(4);
    ASSERT_EQ(workerThreads(3), 3);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool asleep = false;
    while (!(asleep = workersAsleep()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(asleep);
    // Parked workers wake for the next fork.
    Shares::forkAndCheck(4);
}

// A fork may ask for fewer workers than the pool has: workers 0 to n - 1 run one share each
// and see the count n, and the workers left out are not woken. A fork of one worker runs on
// the caller as a share without making the pool.
TEST_F(Pool, ForksOnFewerWorkersThanThePool) {
    use(8, 8);
    Shares::forkAndCheck(1, 1);
    EXPECT_EQ(workerThreads(0), 0); // the pool of one the fixture made was not rebuilt
    struct Alone {
        bool inShare = false;
        static void job(ZuiThread*, void* arg) {
            static_cast<Alone*>(arg)->inShare = ZuiThread::inForkShare();
        }
    } alone;
    ZuiThread::m_fork(&Alone::job, &alone, 1);
    EXPECT_TRUE(alone.inShare);
    EXPECT_FALSE(ZuiThread::inForkShare());

    Shares::forkAndCheck(8);
    ASSERT_EQ(workerThreads(7), 7);
    for (unsigned most : {2u, 5u, 7u, 8u, 20u}) Shares::forkAndCheck(std::min(most, 8u), most);
    Shares::forkAndCheck(8); // every worker again

    // Once every worker sleeps, a fork on two wakes worker 1 alone.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!workersAsleep() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(workersAsleep());
    Shares::forkAndCheck(2, 2);
    int asleep = 0;
    for (char state : workerStates()) asleep += state == 'S' || state == 'D';
    EXPECT_GE(asleep, 6);
}

// The workers a fork's work is worth: one below two grains, one per grain above, never more
// than the pool would have.
TEST_F(Pool, WorkersForWorkFollowTheGrain) {
    ZuiThread::setForkGrain(1000);
    EXPECT_EQ(ZuiThread::forkGrain(), 1000.0);
    const struct Case {
        int maxThread;
        double work;
        unsigned workers;
    } cases[] = {
        {8, 0, 1},    {8, 1999, 1}, {8, 2000, 2}, {8, 4500, 4},
        {8, 8000, 8}, {8, 1e12, 8}, {3, 1e12, 3}, {1, 1e12, 1},
    };
    for (const Case& c : cases) {
        use(c.maxThread, 8);
        EXPECT_EQ(ZuiThread::m_workersFor(c.work), c.workers)
            << c.work << " units with sys.maxThread " << c.maxThread;
    }
    ZuiThread::setForkGrain(0);
    EXPECT_GT(ZuiThread::forkGrain(), 1000.0); // the default again
}

// A forking thread whose shares take long sleeps (it does not spin or yield in a loop), and
// is woken by the last share done; a job of a nested fork handed to it while it sleeps wakes
// it too, so the nested fork completes.
TEST_F(Pool, WaitingForkerSleepsUntilItsSharesAreDone) {
    use(4, 8);
    struct Slow {
        pid_t caller = 0;
        std::atomic<char> callerState{0};
        ZuiLockWord word{0};
        std::atomic<unsigned> inner{0};
        static void inner1(ZuiThread*, void* arg) { static_cast<Slow*>(arg)->inner.fetch_add(1); }
        static void job(ZuiThread* self, void* arg) {
            Slow* s = static_cast<Slow*>(arg);
            if (self->index != 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::string line;
            std::getline(std::ifstream("/proc/self/task/" + std::to_string(s->caller) + "/stat"),
                         line);
            const size_t paren = line.rfind(')');
            if (paren != std::string::npos && paren + 2 < line.size())
                s->callerState.store(line[paren + 2]);
            ZuiThread::m_single(s->word);
            ZuiThread::m_fork(&inner1, s);
            ZuiThread::m_multi(s->word);
        }
    } slow;
    slow.caller = pid_t(syscall(SYS_gettid));
    ZuiThread::m_fork(&Slow::job, &slow);
    EXPECT_EQ(slow.callerState.load(), 'S');
    EXPECT_EQ(slow.inner.load(), 4u);
}

TEST_F(Pool, SuspendedPoolStillCompletesForks) {
    EXPECT_TRUE(ZuiThread::m_suspended() || ZuiThread::m_size() == 1);
    use(4, 8);
    Shares::forkAndCheck(4);
    EXPECT_FALSE(ZuiThread::m_suspended());
    ZuiThread::m_suspend();
    EXPECT_TRUE(ZuiThread::m_suspended());
    ZuiThread::m_suspend(); // already suspended: nothing changes
    EXPECT_TRUE(ZuiThread::m_suspended());
    EXPECT_EQ(workerThreads(3), 3); // suspended, not ended
    Shares::forkAndCheck(4);       // the fork resumes the pool
    EXPECT_FALSE(ZuiThread::m_suspended());
    for (int i = 0; i < 5; i++) {
        ZuiThread::m_suspend();
        Shares::forkAndCheck(4);
    }
    ZuiThread::m_suspend();
    ZuiThread::m_resume();
    EXPECT_FALSE(ZuiThread::m_suspended());
    Shares::forkAndCheck(4);
}

struct Section {
    ZuiLockWord word{0};
    unsigned counter = 0; // updated without atomics, only inside the section
    static const unsigned perWorker = 2000;

    static void job(ZuiThread*, void* arg) {
        Section* s = static_cast<Section*>(arg);
        for (unsigned k = 0; k < perWorker; k++) {
            ZuiThread::m_single(s->word);
            unsigned v = s->counter;
            __builtin_ia32_pause();
            s->counter = v + 1;
            ZuiThread::m_multi(s->word);
        }
    }
};

TEST_F(Pool, SingleSectionSerialisesWorkers) {
    use(8, 8);
    Section s;
    ZuiThread::m_fork(&Section::job, &s);
    EXPECT_EQ(ZuiThread::m_size(), 8u);
    EXPECT_EQ(s.counter, 8 * Section::perWorker);
    EXPECT_EQ(s.word.load(), 0u);
}

struct Nested {
    ZuiLockWord word{0};
    std::atomic<uint64_t> innerIndices{0};
    std::atomic<unsigned> innerCalls{0};
    std::atomic<unsigned> wrongCount{0};
    unsigned completeForks = 0; // inside the section
    unsigned workers = 0;

    static void inner(ZuiThread* self, void* arg) {
        Nested* n = static_cast<Nested*>(arg);
        n->innerCalls.fetch_add(1);
        n->innerIndices.fetch_or(uint64_t(1) << self->index);
        if (self->count != n->workers) n->wrongCount.fetch_add(1);
    }
    static void outer(ZuiThread*, void* arg) {
        Nested* n = static_cast<Nested*>(arg);
        ZuiThread::m_single(n->word);
        n->innerIndices.store(0);
        ZuiThread::m_fork(&inner, n);
        if (n->innerIndices.load() == (uint64_t(1) << n->workers) - 1) n->completeForks++;
        ZuiThread::m_multi(n->word);
    }
};

TEST_F(Pool, NestedForkInsideSingleSectionCompletes) {
    use(8, 8);
    Nested n;
    n.workers = 8;
    ZuiThread::m_fork(&Nested::outer, &n);
    EXPECT_EQ(n.completeForks, 8u);
    EXPECT_EQ(n.innerCalls.load(), 64u);
    EXPECT_EQ(n.wrongCount.load(), 0u);
}

// m_forkShares: every share runs exactly once, numbered 0 to n - 1 of n, whichever worker
// takes it, on no more threads than asked; a nested fork from a section inside a share numbers
// its workers by the pool; afterwards plain forks number the workers as before.
TEST_F(Pool, SharesAreTakenByWhicheverWorkersRun) {
    use(8, 8);
    Shares::forkAndCheck(8);
    struct Run {
        unsigned shares = 0;
        std::atomic<unsigned> runs[64];
        std::atomic<unsigned> wrong{0};
        std::mutex lock;
        std::set<pthread_t> threads;
        static void share(ZuiThread* self, void* arg) {
            Run* r = static_cast<Run*>(arg);
            if (self->count != r->shares || self->index >= r->shares) {
                r->wrong.fetch_add(1);
                return;
            }
            r->runs[self->index].fetch_add(1);
            if (self->index % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::lock_guard<std::mutex> g(r->lock);
            r->threads.insert(pthread_self());
        }
    };
    for (unsigned shares : {1u, 3u, 8u, 29u, 64u})
        for (unsigned most : {1u, 3u, 8u})
            for (int round = 0; round < 20; round++) {
                Run r;
                r.shares = shares;
                for (auto& n : r.runs) n.store(0);
                ZuiThread::m_forkShares(&Run::share, &r, shares, most);
                SCOPED_TRACE(std::to_string(shares) + " shares on at most " + std::to_string(most));
                ASSERT_EQ(r.wrong.load(), 0u);
                for (unsigned i = 0; i < 64; i++) ASSERT_EQ(r.runs[i].load(), i < shares ? 1u : 0u);
                ASSERT_LE(r.threads.size(), size_t(std::min(shares, most)));
            }
    Nested n;
    n.workers = 8;
    ZuiThread::m_forkShares(&Nested::outer, &n, 16, 8);
    EXPECT_EQ(n.completeForks, 16u);
    EXPECT_EQ(n.innerCalls.load(), 128u);
    EXPECT_EQ(n.wrongCount.load(), 0u);
    Shares::forkAndCheck(8);
}

// A job that forks again outside a single-threaded section finds the pool busy: its fork
// runs whole on the calling worker.
struct Inner {
    std::atomic<unsigned> outerCalls{0}, innerCalls{0}, innerNotWhole{0};
    static void inner(ZuiThread* self, void* arg) {
        Inner* n = static_cast<Inner*>(arg);
        n->innerCalls.fetch_add(1);
        if (self->index != 0 || self->count != 1) n->innerNotWhole.fetch_add(1);
    }
    static void outer(ZuiThread*, void* arg) {
        static_cast<Inner*>(arg)->outerCalls.fetch_add(1);
        ZuiThread::m_fork(&inner, arg);
    }
};

TEST_F(Pool, ForkInsideAJobOutsideASectionRunsWhole) {
    use(4, 8);
    Inner n;
    ZuiThread::m_fork(&Inner::outer, &n);
    EXPECT_EQ(n.outerCalls.load(), 4u);
    EXPECT_EQ(n.innerCalls.load(), 4u);
    EXPECT_EQ(n.innerNotWhole.load(), 0u);
    Shares::forkAndCheck(4); // the pool is still whole
}

// What the shares of one fork did, counted by worker index into an array of the fork's own;
// a share may also enter a section and fork again inside it.
struct Tally {
    std::atomic<unsigned> runs[32] = {};
    std::atomic<unsigned> count{0}; // the worker count the shares saw (all must agree)
    std::atomic<unsigned> wrong{0}; // disagreeing counts, index 0 off the caller, bad inner forks
    pthread_t caller;
    bool outer;                     // forked outside the pool: the caller is worker 0
    ZuiLockWord* section = nullptr; // when set, every share forks again inside this section
    bool firstOnly = false;         // only worker 1 (the first to get its share) does, at once

    explicit Tally(bool outerFork, ZuiLockWord* sectionWord = nullptr)
        : caller(pthread_self()), outer(outerFork), section(sectionWord) {}

    static void job(ZuiThread* self, void* arg) {
        Tally* t = static_cast<Tally*>(arg);
        if (self->index >= 32 || self->count == 0 || self->count > 32) {
            t->wrong.fetch_add(1);
            return;
        }
        t->runs[self->index].fetch_add(1);
        unsigned seen = 0;
        if (!t->count.compare_exchange_strong(seen, self->count) && seen != self->count)
            t->wrong.fetch_add(1);
        if (t->outer && self->index == 0 && !pthread_equal(pthread_self(), t->caller))
            t->wrong.fetch_add(1);
        if (t->firstOnly) {
            if (self->index != 1) return;
        } else {
            for (int k = 0; k < 64; k++) __builtin_ia32_pause(); // a little work, so forks overlap
        }
        if (t->section) {
            ZuiThread::m_single(*t->section);
            Tally inner(false);
            ZuiThread::m_fork(&job, &inner);
            // It runs on the same workers as the fork around it: the pool, or this thread alone.
            if (!inner.whole() || inner.count.load() != self->count) t->wrong.fetch_add(1);
            ZuiThread::m_multi(*t->section);
        }
    }

    // Every share below the worker count ran exactly once, and no other.
    bool whole() const {
        unsigned n = count.load();
        if (n == 0 || wrong.load() != 0) return false;
        for (unsigned i = 0; i < 32; i++)
            if (runs[i].load() != (i < n ? 1u : 0u)) return false;
        return true;
    }
};

// Takes `n` pulses of `cond` within 60 s in all; a fault that hangs a fork fails the test here
// (the hung threads cannot be joined, so the process ends).
void awaitPulses(ZuiCond& cond, int n, const char* what) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < n; i++) {
        double left =
            std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left < 0 || cond.waitFor(left) != 1) {
            ADD_FAILURE() << what << ": " << i << " of " << n << " within 60 s";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
}

// Threads outside the pool that fork `forks` jobs each, started together, with what they saw.
struct Forkers {
    unsigned forks = 0;
    unsigned poolSize = 0;
    bool sections = false;
    bool firstOnly = false;          // only the first worker to get its share forks again
    std::atomic<unsigned> broken{0}; // forks whose shares did not run exactly once each
    std::atomic<unsigned> pooled{0}; // forks that ran on the whole pool
    std::atomic<unsigned> alone{0};  // forks that ran whole on their own thread
    std::atomic<unsigned> odd{0};    // forks with any other worker count
    std::atomic<int> toStart{0};     // threads not yet at the starting line
    ZuiCond finished;                // one pulse per thread that is done

    static void run(void* arg) {
        Forkers* f = static_cast<Forkers*>(arg);
        // Start together, so that the forks meet.
        f->toStart.fetch_sub(1);
        while (f->toStart.load() > 0) __builtin_ia32_pause();
        ZuiLockWord word{0};
        for (unsigned k = 0; k < f->forks; k++) {
            Tally t(true, f->sections ? &word : nullptr);
            t.firstOnly = f->firstOnly;
            ZuiThread::m_fork(&Tally::job, &t);
            if (!t.whole()) f->broken.fetch_add(1);
            unsigned n = t.count.load();
            (n == f->poolSize ? f->pooled : n == 1 ? f->alone : f->odd).fetch_add(1);
        }
        f->finished.pulse();
    }
};

TEST_F(Pool, ConcurrentForksFromOutsideThreadsEachRunEveryShareOnce) {
    struct Case {
        int threads;   // forking threads outside the pool
        int created;   // how many of them t_create started (the others are std::thread)
        int maxThread; // the pool size, on 8 processors
        bool sections; // the jobs fork again inside a single-threaded section
    };
    const Case cases[] = {
        // clang-format off
        {2, 0, 4, false},
        {4, 0, 8, false},
        {3, 0, 2, false},
        {2, 2, 4, false},
        {4, 1, 8, false},
        {2, 0, 1, false},
        {3, 0, 4, true},
        {2, 1, 8, true},
    }; // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads (" + std::to_string(c.created) +
                     " created), maxThread " + std::to_string(c.maxThread) +
                     (c.sections ? ", with sections" : ""));
        // Made for one worker before each case, so that the first forks also make the pool.
        ZuiThread::m_kill();
        use(1, 8);
        ZuiThread::m_fork(&noop, nullptr);
        use(c.maxThread, 8);
        Forkers f;
        f.forks = c.sections ? 200 : 500;
        f.poolSize = unsigned(c.maxThread);
        f.sections = c.sections;
        f.toStart.store(c.threads);
        std::vector<std::thread> threads;
        std::vector<ZuiThread*> created;
        for (int i = 0; i < c.threads; i++) {
            if (i < c.created) {
                ZuiThread* t = ZuiThread::t_create(&Forkers::run, &f);
                ASSERT_NE(t, nullptr);
                created.push_back(t);
            } else {
                threads.emplace_back(&Forkers::run, &f);
            }
        }
        awaitPulses(f.finished, c.threads, "forking threads finished");
        for (std::thread& t : threads) t.join();
        for (ZuiThread* t : created) delete t;
        EXPECT_EQ(f.broken.load(), 0u);
        EXPECT_EQ(f.odd.load(), 0u);
        EXPECT_EQ(f.pooled.load() + f.alone.load(), f.forks * unsigned(c.threads));
        EXPECT_GT(f.pooled.load(), 0u);
        // The pool is whole and free again: a fork from here uses all of it, and nothing is
        // left marked as inside a section (which would keep the pool from being suspended).
        Shares::forkAndCheck(unsigned(c.maxThread));
        ZuiThread::m_suspend();
        EXPECT_TRUE(ZuiThread::m_suspended());
        ZuiThread::m_resume();
    }
}

// One thread's fork holds the pool, its share 0 waiting inside a section, while another
// thread outside the pool forks a job that enters a section of its own and forks again. The
// second fork does not wait for the pool: it and the fork inside it run whole on its thread.
struct Meeting {
    ZuiLockWord holderWord{0}, otherWord{0};
    ZuiCond held, otherDone;
    Tally* holding = nullptr;
    unsigned holderCount = 0, otherCount = 0;
    bool holderWhole = false, otherWhole = false;

    static void hold(ZuiThread* self, void* arg) {
        Meeting* m = static_cast<Meeting*>(arg);
        Tally::job(self, m->holding);
        if (self->index != 0) return;
        ZuiThread::m_single(m->holderWord);
        m->held.pulse();
        awaitPulses(m->otherDone, 1, "the other fork ended");
        ZuiThread::m_multi(m->holderWord);
    }
    void holdPool() {
        Tally t(true);
        holding = &t;
        ZuiThread::m_fork(&hold, this);
        holderCount = t.count.load();
        holderWhole = t.whole();
    }
    static void other(void* arg) {
        Meeting* m = static_cast<Meeting*>(arg);
        awaitPulses(m->held, 1, "the pool was taken");
        Tally t(true, &m->otherWord);
        ZuiThread::m_fork(&Tally::job, &t);
        m->otherCount = t.count.load();
        m->otherWhole = t.whole();
        m->otherDone.pulse();
    }
};

TEST_F(Pool, ForkWhileAnotherThreadHoldsThePoolRunsAloneWithoutWaiting) {
    use(4, 8);
    for (bool holderIsMain : {false, true}) {
        SCOPED_TRACE(holderIsMain ? "the main thread holds the pool, a created thread forks"
                                  : "another thread holds the pool, the main thread forks");
        Meeting m;
        if (holderIsMain) {
            ZuiThread* t = ZuiThread::t_create(&Meeting::other, &m);
            ASSERT_NE(t, nullptr);
            m.holdPool();
            delete t;
        } else {
            std::thread holder(&Meeting::holdPool, &m);
            Meeting::other(&m);
            holder.join();
        }
        EXPECT_EQ(m.holderCount, 4u);
        EXPECT_TRUE(m.holderWhole);
        EXPECT_EQ(m.otherCount, 1u);
        EXPECT_TRUE(m.otherWhole); // the fork inside its section ran whole on its thread too
        EXPECT_EQ(m.holderWord.load() + m.otherWord.load(), 0u);
        Shares::forkAndCheck(4);
        ZuiThread::m_suspend();
        EXPECT_TRUE(ZuiThread::m_suspended());
        ZuiThread::m_resume();
    }
}

// The forking thread shares its processor with a thread that keeps taking it away, so that
// now and then it loses the processor while it hands out a job: worker 1, which has its share
// first, then enters a section and forks again before the hand-out has reached every worker.
// No job may take the place of another (a lost share hangs the fork).
TEST_F(Pool, ForkInASectionDuringTheHandOutLosesNoJob) {
    use(8, 8);
    Forkers f;
    f.forks = 2000;
    f.poolSize = 8;
    f.sections = true;
    f.firstOnly = true;
    f.toStart.store(1);
    std::atomic<int> cpu{-1}; // the shared processor; -2 when the threads cannot be bound
    std::atomic<bool> stop{false};
    std::thread forker([&] {
        // The pool is made first, so its workers stay free to run on any processor.
        ZuiThread::m_fork(&noop, nullptr);
        int here = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(here, &one);
        cpu.store(sched_setaffinity(0, sizeof one, &one) == 0 ? here : -2);
        Forkers::run(&f);
    });
    std::thread intruder([&] {
        while (cpu.load() == -1) __builtin_ia32_pause();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu.load(), &one);
        if (cpu.load() < 0 || sched_setaffinity(0, sizeof one, &one) != 0) return;
        // Busy a while, then asleep a while: each time it wakes it takes the processor from
        // the forking thread, wherever that is. Nothing waits for it.
        while (!stop.load()) {
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
            while (std::chrono::steady_clock::now() < until) __builtin_ia32_pause();
            std::this_thread::sleep_for(std::chrono::microseconds(70));
        }
    });
    awaitPulses(f.finished, 1, "forking thread finished");
    stop.store(true);
    intruder.join();
    forker.join();
    EXPECT_EQ(f.broken.load(), 0u);
    EXPECT_EQ(f.pooled.load(), f.forks);
}

// Two threads fork while a third suspends and resumes the pool and at last ends it. The
// forking threads change the wanted worker count now and then, so that their forks also
// rebuild the pool meanwhile. Every fork still runs each of its shares once, and no record of
// the pool is touched by two threads at once (the ThreadSanitizer build checks it).
TEST_F(Pool, SuspendResumeAndKillWaitForConcurrentForks) {
    use(4, 8);
    std::atomic<bool> stop{false};
    std::atomic<unsigned> broken{0}, forks{0};
    auto forker = [&](unsigned first) {
        for (unsigned k = 0; !stop.load(); k++) {
            if (k % 8 == 0) ZuiThread::setMaxThread(int(2 + (first + k / 8) % 3));
            Tally t(true);
            ZuiThread::m_fork(&Tally::job, &t);
            if (!t.whole()) broken.fetch_add(1);
            forks.fetch_add(1);
        }
    };
    std::thread a(forker, 0u), b(forker, 1u);
    while (forks.load() < 10) std::this_thread::yield();
    std::thread third([&] {
        for (int i = 0; i < 300; i++) {
            ZuiThread::m_suspend();
            if (i % 2) std::this_thread::yield();
            ZuiThread::m_resume();
        }
        ZuiThread::m_suspend();
        ZuiThread::m_kill();
        const unsigned atKill = forks.load();
        while (forks.load() < atKill + 10) std::this_thread::yield();
        stop.store(true);
    });
    third.join();
    a.join();
    b.join();
    EXPECT_EQ(broken.load(), 0u);
    EXPECT_GT(forks.load(), 20u);
    // The ended pool runs on the caller until the wanted count changes; then it is whole
    // again. The forks wanted 2 to 4 workers: a count of 1 and then 4 rebuilds it twice.
    ZuiThread::setMaxThread(1);
    Shares::forkAndCheck(1);
    ZuiThread::setMaxThread(4);
    Shares::forkAndCheck(4);
}

TEST_F(Pool, KilledPoolRunsOnTheCallerUntilTheCountChanges) {
    use(4, 8);
    Shares::forkAndCheck(4);
    ZuiThread::m_kill();
    EXPECT_EQ(ZuiThread::m_size(), 1u);
    EXPECT_EQ(workerThreads(0), 0);
    Shares::forkAndCheck(1);
    EXPECT_EQ(workerThreads(0), 0);
    ZuiThread::setMaxThread(3);
    Shares::forkAndCheck(3);
    EXPECT_EQ(workerThreads(2), 2);
}

struct Started {
    std::atomic<void*> seen{nullptr};
    ZuiCond cond;
    static void run(void* arg) {
        Started* s = static_cast<Started*>(arg);
        s->seen.store(arg);
        s->cond.pulse();
    }
};

TEST(SingleThread, RunsItsFunctionWithItsArgument) {
    Started s;
    ZuiThread* t = ZuiThread::t_create(&Started::run, &s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->index, 0u);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(s.cond.waitFor(5.0), 1);
    EXPECT_EQ(s.seen.load(), &s);
    t->t_suspend();
    t->t_resume();
    delete t;
}

TEST_F(Pool, WorkersThatCannotStartAreNotCounted) {
    use(6, 8);
    MessageCapture capture;
    g_startsAllowed.store(2);
    Shares::forkAndCheck(3); // the caller and the two workers that started
    g_startsAllowed.store(-1);
    EXPECT_EQ(ZuiThread::m_size(), 3u);
    EXPECT_EQ(workerThreads(2), 2);
    EXPECT_EQ(capture.text(), "warning: only 3 of 6 worker threads could be started\n");
    Shares::forkAndCheck(3); // made for 6 already: not made again
    ZuiThread::setMaxThread(5);
    Shares::forkAndCheck(5);
    EXPECT_EQ(workerThreads(4), 4);
}

TEST(SingleThread, AnswersNullWhenTheThreadCannotStart) {
    Started s;
    g_startsAllowed.store(0);
    ZuiThread* t = ZuiThread::t_create(&Started::run, &s);
    g_startsAllowed.store(-1);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(s.cond.waitFor(0.02), -1);
    EXPECT_EQ(s.seen.load(), nullptr);
}

TEST(Lock, AttemptOnATakenWordLeavesItTaken) {
    ZuiLockWord w{0};
    EXPECT_EQ(ZuiLock::attempt(w), 0u);
    EXPECT_EQ(w.load(), 1u);
    EXPECT_EQ(ZuiLock::attempt(w), 1u);
    EXPECT_EQ(w.load(), 1u);
    ZuiLock::release(w);
    EXPECT_EQ(w.load(), 0u);
    EXPECT_EQ(ZuiLock::attempt(w), 0u);
}

// Runs `body` on `n` threads at once.
template <class F> void onThreads(int n, F body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < n; i++) threads.emplace_back(body);
    for (std::thread& t : threads) t.join();
}

TEST(Lock, LocksProtectAPlainCounterAcrossThreads) {
    const int nThread = 4, perThread = 5000;
    {
        ZuiLockWord w{0};
        long counter = 0;
        onThreads(nThread, [&] {
            for (int i = 0; i < perThread; i++) {
                ZuiLock::acquire(w);
                counter++;
                ZuiLock::release(w);
            }
        });
        EXPECT_EQ(counter, nThread * perThread);
    }
    {
        ZuiLockWord w{0};
        long counter = 0;
        onThreads(nThread, [&] {
            for (int i = 0; i < perThread / 10; i++) {
                ZuiLock::acquireNice(w, 0.0001);
                counter++;
                ZuiLock::release(w);
            }
        });
        EXPECT_EQ(counter, nThread * (perThread / 10));
    }
    {
        ZuiSLock lock;
        long counter = 0;
        onThreads(nThread, [&] {
            for (int i = 0; i < perThread; i++) {
                lock.acquire();
                counter++;
                lock.release();
            }
        });
        EXPECT_EQ(counter, nThread * perThread);
    }
}

TEST(Lock, AcquireNiceWaitsForTheHolder) {
    ZuiLockWord w{1};
    bool written = false;
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        written = true;
        ZuiLock::release(w);
    });
    ZuiLock::acquireNice(w, 0.002);
    EXPECT_TRUE(written);
    EXPECT_EQ(w.load(), 1u);
    holder.join();
}

TEST(Cond, WaitForTakesOnePulse) {
    ZuiCond c;
    EXPECT_EQ(c.waitFor(0), -1);
    c.pulse();
    EXPECT_EQ(c.waitFor(0), 1);
    EXPECT_EQ(c.waitFor(0), -1);
    c.pulse();
    c.pulse();
    EXPECT_EQ(c.waitFor(0), 1);
    EXPECT_EQ(c.waitFor(0.5), 1);
    EXPECT_EQ(c.waitFor(0), -1);
}

TEST(Cond, WaitForHonoursItsLimit) {
    ZuiCond c;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.waitFor(0.05), -1);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.045);
    EXPECT_LT(waited, 1.0);
}

TEST(Cond, PulseFromAnotherThreadWakesAnUnlimitedWait) {
    ZuiCond c;
    std::thread pulser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.pulse();
    });
    EXPECT_EQ(c.waitFor(-1), 1);
    pulser.join();
}

} // namespace
