// The system services of ZuiSys other than messages and exit: the install and user-files
// directories, the loading of shared libraries and the look-up of C symbols by name, and the
// small services for files, directories, names and processes, with the byte and short to
// float conversion tables. Failures are reported through ZuiSys::error and return codes.
#include "ZuiSys.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiMemPool.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// ---------------------------------------------------------------------------------------
// Paths

std::once_flag initOnce;
ZuiName exeName, installDir;

std::once_flag userFilesOnce;
ZuiName userFiles;

// The directory last given to setCwd; a literal text, even one beginning with ':'.
// Made at each use: usable before this file's static initialisation has run.
ZuiName currentDirectoryKey() {
    return ZuiName("sys.currentDirectory");
}
struct CurrentDirectoryLoader {
    CurrentDirectoryLoader() {
        if (ZuiPlug* p = ZuiGlobals::def(currentDirectoryKey(), "", ZuiPlug::StringType))
            p->setFlag(ZuiPlug::Literal, 1);
    }
} currentDirectoryLoader;

// The target of a symbolic link, or an empty string when it cannot be read.
std::string readLink(const char* link) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(link, buf.data(), buf.size());
        if (n < 0) return std::string();
        if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
        if (buf.size() >= (size_t(1) << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
}

// The login name and home directory of a user from the password database; false when the
// user has no entry.
bool lookUpUser(uid_t uid, std::string* name, std::string* home) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? size_t(hint) : 4096);
    struct passwd pw, *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < (size_t(1) << 20))
        buf.resize(buf.size() * 2);
    if (rc != 0 || !found) return false;
    if (name) *name = found->pw_name ? found->pw_name : "";
    if (home) *home = found->pw_dir ? found->pw_dir : "";
    return true;
}

// ---------------------------------------------------------------------------------------
// Loaded libraries: 13 buckets keyed by the interned name. Entries are never removed, so a
// library stays loaded until the process ends. Libraries are loaded and symbols looked up by
// the main thread only (plug-ins and the script compiler's binding run there), so the table
// takes no lock.

struct Library {
    ZuiName name;
    void* handle;
    unsigned refs;
    Library* next;
};

const unsigned libraryBuckets = 13;
Library* libraries[libraryBuckets];

unsigned libraryBucketOf(ZuiName name) {
    return unsigned((reinterpret_cast<uintptr_t>(name.text()) >> 3) % libraryBuckets);
}

Library* findLibrary(ZuiName name) {
    for (Library* l = libraries[libraryBucketOf(name)]; l; l = l->next)
        if (l->name == name) return l;
    return nullptr;
}

// The extension of a library name: the text after the last '.' of its last component,
// empty when it has none.
const char* extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.c_str() + dot + 1;
}

// ---------------------------------------------------------------------------------------
// Names

std::once_flag hostOnce;
char hostName[512];

std::once_flag tablesOnce;
float* byteToFloat;
float* shortToFloat;

int upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

} // namespace

// -----------------------------------------------------------------------------------------
// Paths

ZuiName ZuiSys::installDirOf(const char* executable) {
    if (!executable) return ZuiName::nullName;
    const char* slash = strrchr(executable, '/');
    if (!slash) return ZuiName::nullName;
    size_t n = size_t(slash - executable) + 1;
    // A program in the bin directory of an installation: the installation is one level up.
    if (n >= 5 && memcmp(slash - 4, "/bin/", 5) == 0) n -= 4;
    return ZuiName::getString(executable, unsigned(n));
}

ZuiName ZuiSys::findExecutable(const char* selfLink) {
    std::string path = selfLink ? readLink(selfLink) : std::string();
    if (path.empty()) {
        const char* location = getenv("ZU_ORVIK_LOCATION");
        if (!location || !*location) {
            error("%Einitialization failed: %s\n", "unable to locate binary");
            exit(1);
        }
        path = std::string(location) + "/orvx.exe";
    }
    return ZuiName::getString(path.c_str());
}

void ZuiSys::initialize(int, char**) {
    // The running program is found through the kernel, never through argv[0] or the current
    // directory, so a file planted in the working directory cannot pose as the installation.
    std::call_once(initOnce, [] {
        ZuiName exe = findExecutable("/proc/self/exe");
        // The path goes into local form here once local file names exist; until then it is
        // kept as found.
        exeName = exe;
        installDir = installDirOf(exe.text());
    });
}

const char* ZuiSys::installPath() {
    initialize(0, nullptr);
    return installDir.text();
}

const char* ZuiSys::executableName() {
    initialize(0, nullptr);
    return exeName.text();
}

ZuiName ZuiSys::privateUserDir(const char* parent) {
    uid_t uid = getuid();
    ZuiName dir = ZuiName::sprintf("%s/orvik-%u", parent ? parent : "/tmp", unsigned(uid));
    // An existing entry is accepted only when it is our own directory that nobody else can
    // write to; anything else (another user's directory, a symbolic link, a file) may be a
    // trap laid by another local user.
    if (mkdir(dir.text(), 0700) != 0 && errno != EEXIST) {
        error("%Eunsafe user files directory %s\n", dir.text());
        return ZuiName::nullName;
    }
    struct stat st;
    if (lstat(dir.text(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error("%Eunsafe user files directory %s\n", dir.text());
        return ZuiName::nullName;
    }
    return dir;
}

ZuiName ZuiSys::userFilesPath() {
    std::call_once(userFilesOnce, [] {
        std::string base;
        const char* home = getenv("HOME");
        // An empty HOME names no directory and counts as unset. Without a home at all, a
        // private directory stands in, never a shared one that other users could fill.
        if (home && *home) {
            base = home;
        } else if (lookUpUser(getuid(), nullptr, &base) && !base.empty()) {
            base += '/';
        } else {
            ZuiName dir = privateUserDir("/tmp");
            if (dir.isNull()) return;
            error("%Wcouldn't find HOME env. variable. Using %s instead\n", dir.text());
            base = dir.text();
        }
        // The base goes into local form here once local file names exist.
        userFiles = ZuiName::getString(base.c_str()) + "/velar/";
    });
    return userFiles;
}

const char* getInstallPath() {
    return ZuiSys::installPath();
}

ZuiName getUserFilesPath() {
    return ZuiSys::userFilesPath();
}

// -----------------------------------------------------------------------------------------
// Dynamic loading

void* ZuiSys::loadDso(const char* name, int now) {
    if (!name || !*name) return nullptr;
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (strcmp(extensionOf(path), "dll") == 0) path.replace(path.size() - 3, 3, "so");
    // A name without a suffix names a shared library.
    if (!*extensionOf(path)) path += ".so";
    // A bare name is looked for in the installation's lib folder first; one not there is
    // left to the loader's own search (the libraries' run paths, LD_LIBRARY_PATH, the
    // system's folders).
    if (path.find('/') == std::string::npos) {
        std::string installed = std::string(installPath()) + "lib/" + path;
        if (access(installed.c_str(), F_OK) == 0) path = installed;
    }
    ZuiName key = ZuiName::getString(path.c_str());

    if (Library* l = findLibrary(key)) {
        ++l->refs;
        return l->handle;
    }
    // Script sources are not shared libraries: such a name is skipped silently.
    if (strcmp(extensionOf(path), "orc") == 0) return nullptr;

    // The library's static initialisation (registering its classes, settings and plug-in
    // object) runs inside dlopen.
    void* handle = dlopen(key.text(), now ? RTLD_NOW : RTLD_LAZY);
    if (!handle) {
        const char* why = dlerror();
        error("%E%s\n", why ? why : key.text());
        return nullptr;
    }
    unsigned b = libraryBucketOf(key);
    libraries[b] = new Library{key, handle, 1, libraries[b]};
    return handle;
}

void* ZuiSys::findSymbol(const char* symbol, const char* library) {
    if (!symbol || !*symbol) return nullptr;
    if (library && *library && strcmp(library, "C") != 0) {
        void* handle = loadDso(library, 0);
        return handle ? dlsym(handle, symbol) : nullptr;
    }
    // Script built-ins named like C library functions that compute otherwise. A library of
    // the system exporting such a name would take over the C library's callers in every
    // program linked with it, so each is exported as zuc_<name>, and the script's name is
    // bound to that.
    static const char* const builtins[][2] = {{"log2", "zuc_log2"}, {"round", "zuc_round"}};
    for (const auto& b : builtins) {
        if (strcmp(symbol, b[0]) == 0) {
            symbol = b[1];
            break;
        }
    }
    // The program itself sees its own symbols and those of every library loaded with global
    // scope; the libraries of the table were loaded with local scope and are searched one by
    // one, in table order.
    static void* self = dlopen(nullptr, RTLD_NOW);
    if (self)
        if (void* p = dlsym(self, symbol)) return p;
    for (unsigned b = 0; b < libraryBuckets; ++b) {
        for (Library* l = libraries[b]; l; l = l->next) {
            ++l->refs;
            if (void* p = dlsym(l->handle, symbol)) return p;
        }
    }
    return nullptr;
}

// -----------------------------------------------------------------------------------------
// Files and directories

size_t ZuiSys::read(int fd, void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, p + done, n - done);
        if (r > 0) {
            done += size_t(r);
        } else if (r == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

size_t ZuiSys::write(int fd, const void* buf, size_t n) {
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, p + done, n - done);
        if (r > 0) {
            done += size_t(r);
        } else if (r == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

char* ZuiSys::load(int fd, size_t* size) {
    if (size) *size = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;

    // A regular file is read in one go into a buffer of its size. Files that report no size
    // (pipes, terminals, and the kernel's generated files, which claim 0 bytes) are read
    // until end of file into a buffer that grows by 1024 bytes per read.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (uintmax_t(st.st_size) >= uintmax_t(SIZE_MAX)) return nullptr;
        size_t n = size_t(st.st_size);
        char* buf = static_cast<char*>(ZuiMemPool::t_malloc(n + 1));
        if (read(fd, buf, n) != n) {
            ZuiMemPool::t_free(buf);
            return nullptr;
        }
        buf[n] = 0;
        if (size) *size = n;
        return buf;
    }

    const size_t step = 1024;
    size_t used = 0, capacity = step;
    char* buf = static_cast<char*>(ZuiMemPool::t_malloc(capacity + 1));
    for (;;) {
        if (capacity - used < step) {
            capacity += step;
            buf = static_cast<char*>(ZuiMemPool::t_realloc(buf, capacity + 1));
        }
        ssize_t r = ::read(fd, buf + used, step);
        if (r > 0) {
            used += size_t(r);
        } else if (r == 0) {
            break;
        } else if (errno != EINTR) {
            ZuiMemPool::t_free(buf);
            return nullptr;
        }
    }
    buf[used] = 0;
    if (size) *size = used;
    return buf;
}

char* ZuiSys::load(const char* path, size_t* size) {
    if (size) *size = 0;
    if (!path) return nullptr;
    // Network names (//Host/path) are read through their local form.
    char local[ZuiFile::maxPath];
    if (!ZuiFile::localFileName(local, path)) return nullptr;
    int fd = open(local, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    char* buf = load(fd, size);
    close(fd);
    return buf;
}

time_t ZuiSys::fileDate(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_mtime;
}

int ZuiSys::tmpfile(const char* dir, const char* prefix) {
    // mkstemp creates the file exclusively with mode 0600, so no other user can slip a link
    // or a file of their own in under the name.
    std::string name;
    if (dir && *dir) {
        name = dir;
    } else {
        const char* tmp = getenv("TMPDIR");
        name = tmp && *tmp ? tmp : "/tmp";
    }
    if (name.back() != '/') name += '/';
    if (prefix) name += prefix;
    name += "XXXXXX";
    int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0) return -1;
    unlink(name.c_str());
    return fd;
}

int ZuiSys::mkpath(const char* path, int last) {
    if (!path || !*path) return 0;
    size_t n = strlen(path);
    // Drive forms are taken as existing.
    if (n == 2 && path[1] == ':') return 0;
    if (n == 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) return 0;
    struct stat st;
    if (stat(path, &st) == 0) return 0;

    const char* sep = strrchr(path, '/');
    if (!sep) sep = strrchr(path, '\\');
    if (sep && sep > path) {
        std::string parent(path, size_t(sep - path));
        int rc = mkpath(parent.c_str(), 1);
        if (rc != 0) return rc;
    }
    if (!last) return 0;
    if (mkdir(path, 0777) == 0) return 0;
    // Someone else may have made it since the check above, or the path ends with '/'.
    int saved = errno;
    if (saved == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    errno = saved;
    return -1;
}

char* ZuiSys::getCwd(char* buf) {
    // The directory goes into local form here once local file names exist.
    return getcwd(buf, 16384);
}

int ZuiSys::setCwd(const char* dir) {
    if (!dir) return -1;
    // The directory goes into local form here once local file names exist.
    int r = chdir(dir);
    // Stored whether or not the change succeeded.
    if (ZuiPlug* p = ZuiGlobals::ref(currentDirectoryKey(), ZuiPlug::StringType, 1)) p->set(dir);
    return r;
}

// -----------------------------------------------------------------------------------------
// Names and processes

const char* ZuiSys::getHostName() {
    std::call_once(hostOnce, [] {
        if (gethostname(hostName, sizeof hostName - 1) != 0) hostName[0] = 0;
        hostName[sizeof hostName - 1] = 0;
        for (char* p = hostName; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (p == hostName) {
                if (c >= 'a' && c <= 'z') *p = char(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                *p = char(c - 'A' + 'a');
            }
        }
    });
    return hostName;
}

ZuiName ZuiSys::userName() {
    std::string name;
    if (!lookUpUser(geteuid(), &name, nullptr) || name.empty())
        return ZuiName::getString("unknown");
    return ZuiName::getString(name.c_str());
}

ZuiName ZuiSys::machineName() {
    struct utsname u;
    if (uname(&u) != 0 || !u.nodename[0]) return ZuiName::getString("unknown");
    return ZuiName::getString(u.nodename);
}

void ZuiSys::sleep(double seconds) {
    if (!(seconds > 0)) return;
    long long us = static_cast<long long>(seconds * 1e6);
    struct timespec t, left;
    t.tv_sec = time_t(us / 1000000);
    t.tv_nsec = long(us % 1000000) * 1000;
    while (nanosleep(&t, &left) != 0 && errno == EINTR) t = left;
}

int ZuiSys::spawnExecutable(const char* program, const char* const* args, bool wait) {
    if (!program || !*program) return -1;
    // The argument vector is built before any fork: the children only call what is safe
    // between fork and exec in a threaded process.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const char* const* a = args; a && *a; ++a) argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);

    if (wait) {
        pid_t pid;
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // In the background the program is started by a short-lived intermediate child, which
    // exits at once and is reaped here; the program is then nobody's child in this process
    // and the system reaps it when it ends, so no zombie is left whatever the caller does
    // with SIGCHLD. A pipe closed on exec tells whether the program started: it reaches end
    // of file when the exec succeeded, and carries the errno of a failed one.
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return -1;
    }
    if (child == 0) {
        close(pipefd[0]);
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(program, argv.data());
            int err = errno;
            (void)!::write(pipefd[1], &err, sizeof err);
            _exit(127);
        }
        if (grandchild < 0) {
            int err = errno;
            (void)!::write(pipefd[1], &err, sizeof err);
        }
        _exit(0);
    }
    close(pipefd[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    size_t got = ZuiSys::read(pipefd[0], &err, sizeof err);
    close(pipefd[0]);
    return got == 0 ? 0 : -1;
}

int ZuiSys::checkpid(unsigned pid) {
    // 0 and values beyond the pid range would address process groups or every process.
    if (pid == 0 || pid > unsigned(INT_MAX)) return -1;
    if (kill(pid_t(pid), 0) == 0) return 0;
    // A process of another user exists too, though it may not be signalled.
    return errno == EPERM ? 0 : -1;
}

int ZuiSys::strcasecmp(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        int d = upper(*p) - upper(*q);
        if (d != 0 || !*p) return d;
    }
}

int ZuiSys::strncasecmp(const char* a, const char* b, unsigned n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++p, ++q) {
        int d = upper(*p) - upper(*q);
        if (d != 0 || !*p) return d;
    }
    return 0;
}

// -----------------------------------------------------------------------------------------
// Conversion tables

static void makeTables() {
    byteToFloat = static_cast<float*>(ZuiMemPool::p_malloc(256 * sizeof(float)));
    for (int i = 0; i < 256; ++i) byteToFloat[i] = float(i) / 255.0f;
    shortToFloat = static_cast<float*>(ZuiMemPool::p_malloc(65536 * sizeof(float)));
    for (int i = 0; i < 65536; ++i) shortToFloat[i] = float(i) / 65535.0f;
}

const float* ZuiSys::getB2F() {
    std::call_once(tablesOnce, makeTables);
    return byteToFloat;
}

const float* ZuiSys::getS2F() {
    std::call_once(tablesOnce, makeTables);
    return shortToFloat;
}
