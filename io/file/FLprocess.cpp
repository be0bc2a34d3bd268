// Child processes and threads of the system layer.
//
// Children start with posix_spawn and per-child file actions: the calling process never
// redirects its own standard input or output, so other threads writing to them meanwhile are
// unaffected. Children get the default action for SIGPIPE (the file object ignores it in
// this process) and an empty signal mask.
//
// Thread handles are numbers below -1 kept in the thread table beside the pthread_t they
// stand for; a joined entry is marked -1.
#include "FLsystem.h"
#include "FLwproc.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Longest word of a split command line; a longer one refuses the whole command.
const size_t kWordMax = 4095;

struct ThreadEntry {
    long handle;
    pthread_t thread;
    std::shared_ptr<FLsystem::Error> cause; // what the thread gave as its failure
};

std::mutex tableLock; // the thread table, the pipeline table and the waited list
std::vector<ThreadEntry> threads;
long nextThreadHandle = -2;
int waitCalls = 0;
bool threadsInitialised = false;

// The earlier stages of each pipeline started by spawn, by the process id of its last stage.
struct Pipeline {
    long last;
    std::vector<pid_t> earlier;
};
std::vector<Pipeline> pipelines;

FLwproc* waited = nullptr;

bool needsShell(const char* command) {
    return std::strpbrk(command, ";!$*?`&(){}~><") != nullptr;
}

// Starts argv with `in` as standard input and `out` as standard output (-1: inherited).
// The process id, or -1 with the error recorded.
pid_t startStage(const std::vector<std::string>& words, int in, int out) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // A descriptor already in place is still named, so that its close-on-exec is cleared.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    sigset_t none, pipeDefault;
    sigemptyset(&none);
    sigemptyset(&pipeDefault);
    sigaddset(&pipeDefault, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipeDefault);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        FLsystem::setrtlerror();
        return -1;
    }
    return pid;
}

// Ends and reaps the stages started before a later one failed.
void abandon(std::vector<pid_t>& started) {
    for (pid_t p : started) {
        kill(p, SIGKILL);
        while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    started.clear();
}

// Splits a command line into the argument lists of its stages: false when a word is too
// long.
bool splitCommand(const char* command, std::vector<std::vector<std::string>>& stages) {
    stages.assign(1, {});
    std::string word;
    bool escape = false, dquote = false, squote = false, tooLong = false;
    auto add = [&](char c) {
        if (word.size() >= kWordMax)
            tooLong = true;
        else
            word += c;
    };
    auto endWord = [&] {
        if (!word.empty()) stages.back().push_back(word);
        word.clear();
    };
    for (const char* p = command; *p; p++) {
        char c = *p;
        if (c == '\\') {
            if (escape) add(c);
            escape = !escape;
        } else if (escape) {
            if (c != '\n') add(c);
            escape = false;
        } else if (c == '"') {
            if (squote)
                add(c);
            else
                dquote = !dquote;
        } else if (c == '\'') {
            if (dquote)
                add(c);
            else
                squote = !squote;
        } else if (!dquote && !squote && std::strchr(" \t\n\v\f\r", c)) {
            endWord();
        } else if (!dquote && !squote && c == '|') {
            endWord();
            stages.emplace_back();
        } else {
            add(c);
        }
    }
    endWord();
    return !tooLong;
}

struct StartRecord {
    void (*fn)(void*);
    void* arg;
    std::shared_ptr<FLsystem::Error> cause;
};

// The exit status of the calling thread, handed to whoever joins it, and where its failure's
// cause goes (null on threads that sproc did not start).
thread_local int threadStatus = 0;
thread_local FLsystem::Error* threadCause = nullptr;

void* threadMain(void* p) {
    StartRecord r = *static_cast<StartRecord*>(p);
    delete static_cast<StartRecord*>(p);
    threadStatus = 0;
    threadCause = r.cause.get();
    r.fn(r.arg);
    return reinterpret_cast<void*>(intptr_t(threadStatus & 0xff));
}

} // namespace

long FLsystem::spawnargv(const std::vector<std::string>& argv, int in, int out) {
    if (argv.empty()) {
        errno = EINVAL;
        setrtlerror();
        return -1;
    }
    return startStage(argv, in, out);
}

long FLsystem::spawn(const char* command) {
    return spawnio(command, -1, -1);
}

long FLsystem::spawnio(const char* command, int in, int out) {
    if (!command) {
        errno = EINVAL;
        setrtlerror();
        return -1;
    }
    if (needsShell(command)) return startStage({"/bin/sh", "-c", command}, in, out);

    std::vector<std::vector<std::string>> stages;
    if (!splitCommand(command, stages)) {
        errno = E2BIG;
        setrtlerror();
        return -1;
    }
    std::vector<pid_t> started;
    long result = -1;
    int stageIn = in; // descriptor the next stage reads; ours to close when not `in`
    for (size_t i = 0; i < stages.size(); i++) {
        bool last = i + 1 == stages.size();
        int fds[2] = {-1, -1};
        if (!last && pipe(fds, 0, 0) != 0) {
            if (stageIn != in) ::close(stageIn);
            abandon(started);
            return -1;
        }
        int stageOut = last ? out : fds[1];
        if (!stages[i].empty()) {
            pid_t pid = startStage(stages[i], stageIn, stageOut);
            if (pid < 0) {
                if (stageIn != in) ::close(stageIn);
                if (!last) {
                    ::close(fds[0]);
                    ::close(fds[1]);
                }
                abandon(started);
                return -1;
            }
            started.push_back(pid);
            result = pid;
        }
        if (stageIn != in) ::close(stageIn);
        if (!last) {
            ::close(fds[1]);
            stageIn = fds[0];
        }
    }
    if (started.empty()) {
        errno = EINVAL;
        setrtlerror();
        return -1;
    }
    if (started.size() > 1) {
        std::lock_guard<std::mutex> g(tableLock);
        pipelines.push_back({result, std::vector<pid_t>(started.begin(), started.end() - 1)});
    }
    return result;
}

int FLsystem::waitpid(long handle, int* status) {
    return waitpid(handle, status, nullptr);
}

int FLsystem::waitpid(long handle, int* status, Error* cause) {
    int dummy;
    if (!status) status = &dummy;
    if (cause) *cause = Error();
    std::unique_lock<std::mutex> g(tableLock);
    if (++waitCalls >= 21) {
        std::vector<ThreadEntry> kept;
        for (const ThreadEntry& e : threads)
            if (e.handle != -1) kept.push_back(e);
        threads.swap(kept);
        waitCalls = 0;
    }
    if (handle < -1) {
        for (size_t i = threads.size(); i-- > 0;) {
            if (threads[i].handle == handle) {
                pthread_t t = threads[i].thread;
                std::shared_ptr<Error> given = threads[i].cause;
                threads[i].handle = -1;
                threads[i].cause.reset();
                g.unlock();
                void* ret = nullptr;
                pthread_join(t, &ret);
                *status = int(reinterpret_cast<intptr_t>(ret)) << 8;
                if (cause && given) *cause = *given;
                return 0;
            }
        }
    }
    if (handle <= 0) {
        // Never handed to the C waitpid: -1 and 0 would wait for other children.
        errno = ECHILD;
        setrtlerror();
        return -1;
    }
    std::vector<pid_t> earlier;
    for (size_t i = 0; i < pipelines.size(); i++) {
        if (pipelines[i].last == handle) {
            earlier.swap(pipelines[i].earlier);
            pipelines.erase(pipelines.begin() + long(i));
            break;
        }
    }
    g.unlock();
    pid_t r;
    while ((r = ::waitpid(pid_t(handle), status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) setrtlerror();
    for (pid_t p : earlier)
        while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
        }
    return int(r);
}

int FLsystem::system(const char* command) {
    long pid = spawn(command);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status) < 0) return -1;
    return status;
}

FILE* FLsystem::popen(const char* command, const char* mode, long* pid) {
    if (pid) *pid = -1;
    bool reading = mode && mode[0] == 'r';
    int fds[2];
    if (pipe(fds, 0, 0) != 0) return nullptr;
    long child = reading ? spawnio(command, -1, fds[1]) : spawnio(command, fds[0], -1);
    ::close(reading ? fds[1] : fds[0]);
    int mine = reading ? fds[0] : fds[1];
    if (child < 0) {
        ::close(mine);
        return nullptr;
    }
    FILE* f = fdopen(mine, reading ? "rb" : "wb");
    if (!f) {
        setrtlerror();
        ::close(mine);
        int st;
        waitpid(child, &st);
        return nullptr;
    }
    if (pid) *pid = child;
    return f;
}

long FLsystem::sproc(void (*fn)(void*), void* arg, int) {
    std::shared_ptr<Error> cause = std::make_shared<Error>();
    StartRecord* r = new StartRecord{fn, arg, cause};
    pthread_t t;
    int rc = pthread_create(&t, nullptr, threadMain, r);
    if (rc != 0) {
        delete r;
        errno = rc;
        std::perror("system::sproc()");
        setrtlerror();
        return -1;
    }
    std::lock_guard<std::mutex> g(tableLock);
    long h = nextThreadHandle--;
    threads.push_back({h, t, cause});
    return h;
}

void FLsystem::setthreadstatus(int status) {
    threadStatus = status;
}

void FLsystem::setthreaderror(const Error& e) {
    if (threadCause) *threadCause = e;
}

void FLsystem::init_threads() {
    threadsInitialised = true;
}

void FLsystem::register_wproc(long handle) {
    new FLwproc(handle);
}

void FLsystem::wait_wproc() {
    while (FLwproc* w = FLwproc::first()) delete w;
}

unsigned FLsystem::sleep(unsigned seconds) {
    return ::sleep(seconds);
}

int FLsystem::usleep(long n) {
    struct timespec t = {n / 1000, (n % 1000) * 1000000L}, left;
    if (n <= 0) return 0;
    while (nanosleep(&t, &left) != 0) {
        if (errno != EINTR) return -1;
        t = left;
    }
    return 0;
}

FLwproc::FLwproc(long handle) : m_next(nullptr), m_prev(nullptr), m_handle(handle) {
    std::lock_guard<std::mutex> g(tableLock);
    m_next = waited;
    if (waited) waited->m_prev = this;
    waited = this;
}

FLwproc::~FLwproc() {
    {
        std::lock_guard<std::mutex> g(tableLock);
        if (m_prev)
            m_prev->m_next = m_next;
        else
            waited = m_next;
        if (m_next) m_next->m_prev = m_prev;
    }
    int status;
    FLsystem::waitpid(m_handle, &status);
}

FLwproc* FLwproc::first() {
    std::lock_guard<std::mutex> g(tableLock);
    return waited;
}
