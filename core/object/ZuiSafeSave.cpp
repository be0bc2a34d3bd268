// Saving a file under a temporary name in its directory and renaming it over the target.
#include "ZuiSafeSave.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The base name of the temporary keeps at most this many characters of the target's, taken
// from its end, so that with the prefix it stays within a file name's length.
const size_t kMaxBase = 200;

// The temporaries being written, for a signal handler: slots that it reads without a lock.
// A slot is free (0), being filled or emptied (1), or holds a live path (2). The slots are
// zero from the start, as static memory is, with no constructor to run: a megabyte that a
// run writing no file never touches.
struct Slot {
    std::atomic<int> state;
    char path[4096];
};
Slot slots[256];

int addLive(const std::string& path) {
    if (path.size() >= sizeof slots[0].path) return -1;
    for (int i = 0; i < int(sizeof slots / sizeof *slots); i++) {
        int free = 0;
        if (!slots[i].state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void dropLive(int slot) {
    if (slot >= 0) slots[slot].state.store(0, std::memory_order_release);
}

// The process is ending on a signal; how many threads are making a temporary.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};

// A section in which a temporary is made and listed. Not allowed once the process is ending;
// the ending waits for those under way. The thread holds the two signals back meanwhile, so
// that the handler never runs inside a section (it would wait for itself).
struct Creating {
    bool allowed;
    sigset_t old;
    Creating() {
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &both, &old);
        creating.fetch_add(1);
        allowed = !ending.load();
    }
    ~Creating() {
        creating.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

// SIGINT and SIGTERM: no temporary is made from now on, those being made are waited for (a
// moment at most), the listed ones go, then the signal ends the process as it would have.
void onSignal(int sig) {
    ending.store(true);
    for (int i = 0; i < 200 && creating.load() > 0; i++) {
        const struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
    ZuiSafeSave::removeAll();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Installed once, and only where the signal would end the process anyway (an ignored
// signal stays ignored, a handler of the program's own stays).
void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction old;
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction sa = {};
            sa.sa_handler = onSignal;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    });
}

// The base name whose temporary `entry` is by this helper's naming (".zu", six characters of
// mkstemp's alphabet, ".", the base); null when it is none.
const char* temporaryBase(const char* entry) {
    if (std::strncmp(entry, ".zu", 3) != 0) return nullptr;
    for (int i = 3; i < 9; i++) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return nullptr;
    }
    return entry[9] == '.' && entry[10] ? entry + 10 : nullptr;
}

// What is known of the temporaries of this naming in a directory, by the directory's device
// and inode: the names a listing found, by base name, and the directory's modification time
// as last accounted for. A directory is listed by the first begin in it and again only when
// something other than this process's saves has changed it since, so that a render of
// thousands of frames into one directory does not list it once a frame (each listing costs a
// moment for every file there, and a frame a listing made the render's time grow with the
// square of its frames). Each change a save makes in the directory (its temporary made,
// renamed or removed, a leftover removed) reads the directory's time before and after it, and
// takes the time after as accounted for when the time before was; any other change leaves a
// time not accounted for, and the next begin lists the directory again. A change by another
// process at the moment of one of ours (while ours runs, or within one tick of a coarse file
// system clock) goes unseen until the directory changes otherwise: what it left then goes
// with a later begin or a later run.
struct DirKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct DirKeyHash {
    size_t operator()(const DirKey& k) const {
        return std::hash<uint64_t>()(uint64_t(k.ino) * 1000003u ^ uint64_t(k.dev));
    }
};
struct KnownDir {
    struct timespec seen = {};
    std::unordered_map<std::string, std::vector<std::string>> left;
};

std::mutex knownLock;
std::atomic<unsigned long> listings{0};

// Serialises the changes of this process's saves with their readings of the time, so that
// each one's time before is the time after the one before it (a commit on a frame's own
// thread, the next frame's begin on the evaluating thread). Taken before knownLock.
std::mutex changeLock;

// Never destroyed: a save may still run on another thread while the process ends. A fork
// takes both locks first, so that the child never starts with one that a thread it does not
// have holds.
std::unordered_map<DirKey, KnownDir, DirKeyHash>& knownDirs() {
    static auto* dirs = [] {
        auto both = [] {
            changeLock.lock();
            knownLock.lock();
        };
        auto neither = [] {
            knownLock.unlock();
            changeLock.unlock();
        };
        pthread_atfork(both, neither, neither);
        return new std::unordered_map<DirKey, KnownDir, DirKeyHash>;
    }();
    return *dirs;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The directory part of a path, with its slash ("./" for none).
std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Runs `change`, a change of this process's saves in `dir`, and accounts for it (see above).
template <class Change> auto accounted(const std::string& dir, Change change) {
    auto& dirs = knownDirs(); // made (and the fork handlers set) before either lock is taken
    std::lock_guard<std::mutex> serial(changeLock);
    struct stat before, after;
    const bool known = ::stat(dir.c_str(), &before) == 0;
    auto result = change();
    if (known && ::stat(dir.c_str(), &after) == 0) {
        std::lock_guard<std::mutex> g(knownLock);
        auto it = dirs.find(DirKey{after.st_dev, after.st_ino});
        if (it != dirs.end() && sameTime(it->second.seen, before.st_mtim))
            it->second.seen = after.st_mtim;
    }
    return result;
}

// Removes the temporaries of `base` in `dir` that a killed writer left: regular files of
// this user that no live writer holds locked (every writer locks its temporary while it
// writes, and the lock goes with the process). The names come from what is known of the
// directory, listed anew when something else changed it; a temporary a live writer holds is
// kept there, to be tried again by the next begin of its base.
void removeLeftovers(const std::string& dir, const std::string& base) {
    auto& dirs = knownDirs();
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const DirKey key{st.st_dev, st.st_ino};
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> g(knownLock);
        auto found = dirs.find(key);
        if (found == dirs.end() || !sameTime(found->second.seen, st.st_mtim)) {
            DIR* d = ::opendir(dir.c_str());
            if (!d) return;
            found = dirs.try_emplace(key).first;
            KnownDir& k = found->second;
            k.left.clear();
            while (struct dirent* e = ::readdir(d))
                if (const char* b = temporaryBase(e->d_name)) k.left[b].push_back(e->d_name);
            ::closedir(d);
            // The time read before the listing: a change while it ran is listed next time.
            k.seen = st.st_mtim;
            listings.fetch_add(1, std::memory_order_relaxed);
        }
        auto it = found->second.left.find(base);
        if (it == found->second.left.end()) return;
        names.swap(it->second);
        found->second.left.erase(it);
    }
    std::vector<std::string> held;
    for (const std::string& name : names) {
        const std::string path = dir + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat fs;
        if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_uid == ::geteuid()) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                accounted(dir, [&] { return ::unlink(path.c_str()); });
            else
                held.push_back(name);
        }
        ::close(fd);
    }
    if (held.empty()) return;
    std::lock_guard<std::mutex> g(knownLock);
    auto found = dirs.find(key);
    if (found != dirs.end()) {
        std::vector<std::string>& again = found->second.left[base];
        again.insert(again.end(), held.begin(), held.end());
    }
}

// Renaming a file over another has ext4 start writing the new file's data out (allocating
// its blocks) inside the rename, while both names' directory is locked: a file being made in
// the directory meanwhile (the next frame's temporary) waits for all of it. Started here, on
// the committing thread, the same writing out happens before the directory is locked, and
// the rename finds nothing left to start. Only a start: nothing waits for the disk, and the
// file's bytes are the same. Other file systems write the file out later on their own.
void startWriteBack(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Files replaced by renames, held open until a thread of the releaser's own closes them in
// turn: the last close of a replaced file frees its blocks, and on ext4 mounted to discard
// freed blocks that takes about as long as writing the file did (10 ms for 25 MB), inside
// the rename with the directory locked when nothing else holds the file. At most kHeld files
// wait, so that the disk space they hold stays bounded: a commit that finds the list full
// waits for room. The thread ends as soon as the list is empty, and the next file starts
// another: no thread outlives the work (a process forked without exec, or a leak check at
// exit, finds none idling). A fork waits until the releaser is idle and its thread has
// ended: a thread starting or ending while the process forks could leave the child locks
// that no thread of the child ever lets go of (the address sanitizer's own, for one), and the
// child, with nothing waiting, starts its own. The process's normal end, likewise, waits
// for the files left (at most kHeld closes) and joins the thread. Never destroyed, so that
// a thread still running while the process ends otherwise finds it in place.
class Releaser {
public:
    Releaser() {
        pthread_atfork([] { releaser().quiet(); }, [] { releaser().m_lock.unlock(); },
                       [] { releaser().m_lock.unlock(); });
        std::atexit([] {
            releaser().quiet();
            releaser().m_lock.unlock();
        });
    }

    void add(int fd) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            if (!m_running && !start()) {
                // No thread to be had: what waits is let go of here.
                for (int held : m_fds) ::close(held);
                m_fds.clear();
                ::close(fd);
                return;
            }
            if (m_fds.size() < kHeld) break;
            m_changed.wait(lock);
        }
        m_fds.push_back(fd);
    }

    // The process's one releaser.
    static Releaser& releaser();

private:
    static constexpr size_t kHeld = 4;

    // Starts the thread (the lock held: it begins once the caller lets go of the lock), the
    // last one, which has left its loop, joined first.
    bool start() {
        if (m_thread.joinable()) m_thread.join();
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_running = true;
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_fds.empty()) {
            const int fd = m_fds.front();
            lock.unlock();
            ::close(fd);
            lock.lock();
            m_fds.pop_front();
            m_changed.notify_all();
        }
        m_running = false;
        m_changed.notify_all();
    }

    // Before a fork or at the process's end: takes the lock once every waiting file is
    // closed and the thread has ended, and keeps it (until the fork is done).
    void quiet() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_running; });
        if (m_thread.joinable()) m_thread.join();
        lock.release();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<int> m_fds; // the front one is being closed while the thread runs
    std::thread m_thread;
    bool m_running = false;
};

Releaser& Releaser::releaser() {
    static Releaser* r = new Releaser;
    return *r;
}

} // namespace

mode_t ZuiSafeSave::newFileMode() {
    mode_t mask = 077;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned m;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = mode_t(m) & 0777;
                break;
            }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

unsigned long ZuiSafeSave::directoryListings() {
    return listings.load(std::memory_order_relaxed);
}

void ZuiSafeSave::removeAll() {
    for (Slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
}

ZuiSafeSave::~ZuiSafeSave() {
    discard();
}

int ZuiSafeSave::fail(int err) {
    m_error = err;
    m_reason = std::strerror(err);
    return -1;
}

int ZuiSafeSave::beginInPlace(const char* target) {
    discard();
    m_reason.clear();
    m_error = 0;
    if (!target || !*target) return fail(EINVAL);
    m_target = target;
    m_flags = 0;
    m_active = true;
    return 0;
}

int ZuiSafeSave::begin(const char* target, int flags, int newMode) {
    discard();
    m_reason.clear();
    m_error = 0;
    if (!target || !*target) return fail(EINVAL);
    m_target = target;
    m_flags = flags;
    m_newMode = newMode;
    struct stat st;
    bool exists = ::lstat(target, &st) == 0;
    if (exists && S_ISLNK(st.st_mode) && (flags & FollowLink)) {
        if (char* real = ::realpath(target, nullptr)) {
            m_target = real;
            std::free(real);
        }
        exists = ::lstat(m_target.c_str(), &st) == 0;
    }
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);

    const size_t slash = m_target.rfind('/');
    const std::string dir = dirOf(m_target);
    std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    if (base.empty()) return fail(EISDIR);
    if (base.size() > kMaxBase) base = base.substr(base.size() - kMaxBase);
    removeLeftovers(dir, base);
    installHandlers();
    // Made and listed inside a creating section, which a terminating signal waits for before
    // it removes the listed temporaries: no temporary is made unlisted meanwhile, and none
    // once the process is ending.
    Creating section;
    if (!section.allowed) return fail(EINTR);
    std::string temp = dir + ".zuXXXXXX." + base;
    int made = 0;
    const int fd = accounted(dir, [&] {
        const int f = ::mkostemps(&temp[0], int(base.size() + 1), O_CLOEXEC);
        made = f < 0 ? errno : 0;
        return f;
    });
    if (fd < 0) return fail(made);
    m_slot = addLive(temp);
    // Locked while this writer lives, through a duplicate of its own that shares the lock
    // (the writer may close fd() and open the name itself): another process finds it held,
    // not left over.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    m_temp = temp;
    m_fd = fd;
    m_active = true;
    return 0;
}

int ZuiSafeSave::write(const void* data, size_t n) {
    if (m_fd < 0) return fail(EBADF);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(m_fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (k == 0) return fail(ENOSPC);
        p += k;
        n -= size_t(k);
    }
    return 0;
}

int ZuiSafeSave::close() {
    if (m_fd < 0) return 0;
    const int fd = m_fd;
    m_fd = -1;
    // Linux closes the descriptor even when close reports an error; never retry.
    return ::close(fd) == 0 ? 0 : fail(errno);
}

void ZuiSafeSave::remake(const std::function<void()>& make) {
    if (m_temp.empty()) {
        make();
        return;
    }
    accounted(dirOf(m_temp), [&] {
        make();
        return 0;
    });
    // The lock goes to the new file; when there is none (the maker failed) the old one stays.
    const int fd = ::open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = fd;
}

int ZuiSafeSave::commit() {
    if (!m_active) return fail(EBADF);
    if (m_temp.empty()) {
        m_active = false;
        return close();
    }
    int err = close() != 0 ? m_error : 0;
    // The replaced file's permissions stay; a new file gets the caller's or the mask's.
    struct stat st;
    const bool replaces = ::lstat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t mode = replaces         ? st.st_mode & 07777
                        : m_newMode >= 0 ? mode_t(m_newMode)
                                         : newFileMode();
    if (!err) {
        // A writer that opened the name itself may have made the file anew under it, so the
        // file is opened again (never through a link) to flush it and set its mode.
        const int fd = ::open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ((m_flags & Durable) && ::fsync(fd) != 0) || ::fchmod(fd, mode) != 0)
            err = errno;
        else if (replaces && !(m_flags & Durable))
            startWriteBack(fd);
        if (fd >= 0) ::close(fd);
    }
    // The replaced file, held by its inode alone (O_PATH: no permission asked, nothing opened
    // on a device or a pipe that took its place meanwhile).
    const int replaced = !err && replaces && (m_flags & FreeReplacedLater)
                             ? ::open(m_target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                             : -1;
    const std::string dir = dirOf(m_temp);
    if (!err)
        err = accounted(
            dir, [&] { return ::rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno; });
    if (replaced >= 0) {
        if (err)
            ::close(replaced);
        else
            Releaser::releaser().add(replaced);
    }
    if (err) accounted(dir, [&] { return ::unlink(m_temp.c_str()); });
    release();
    m_temp.clear();
    m_active = false;
    return err ? fail(err) : 0;
}

void ZuiSafeSave::release() {
    dropLive(m_slot);
    m_slot = -1;
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

void ZuiSafeSave::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) accounted(dirOf(m_temp), [&] { return ::unlink(m_temp.c_str()); });
    release();
    m_temp.clear();
    m_active = false;
}

int ZuiSafeSave::save(const char* target, const void* data, size_t n, int flags, int newMode) {
    if (begin(target, flags, newMode) != 0) return -1;
    if (write(data, n) != 0) {
        discard();
        return -1;
    }
    return commit();
}
