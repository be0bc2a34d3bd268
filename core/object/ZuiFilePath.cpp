// Network path names and path search.
//
// A script names its files so that it renders on every machine of a facility: a file
// written as //Host/path on one host becomes a local path again on another through the NFS
// mounts of that machine. The conversions read the mount table once into a mount map of
// (local mount point, network name) pairs, each ending in '/'. Existing directories are
// resolved with stat and realpath on leading parts of the path; the working directory is
// never changed, since other threads open relative paths meanwhile.
#include "ZuiFile.h"

#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const size_t maxChars = ZuiFile::maxPath - 1;

bool startsWith(const std::string& s, const char* p) {
    return s.compare(0, strlen(p), p) == 0;
}

bool startsWithNoCase(const std::string& s, const char* p) {
    size_t n = strlen(p);
    return s.size() >= n && ZuiSys::strncasecmp(s.c_str(), p, unsigned(n)) == 0;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The host spelling of the system: first letter upper case, the rest lower case.
std::string hostSpelling(const char* name) {
    std::string s = name ? name : "";
    for (size_t i = 0; i < s.size(); i++) s[i] = i == 0 ? upper(s[i]) : lower(s[i]);
    return s;
}

// Normalises a path: '\' becomes '/', "./" at the start and "/./" go, runs of '/' collapse
// (but not at the very start, where "//" begins a network name, nor right after a leading
// '|' and '"'), and the host of a network name is spelt as the system spells hosts. False
// when the path is too long.
bool normalize(std::string& out, const std::string& path) {
    if (path.size() > maxChars) return false;
    std::string s = path;
    for (char& c : s)
        if (c == '\\') c = '/';

    // A leading "./" goes with the slashes after it, so that ".//x" stays relative.
    size_t start = 0;
    while (s.compare(start, 2, "./") == 0) {
        start += 2;
        while (start < s.size() && s[start] == '/') start++;
    }
    std::string t;
    t.reserve(s.size());
    for (size_t i = start; i < s.size(); i++) {
        if (s[i] == '/' && i + 2 < s.size() && s[i + 1] == '.' && s[i + 2] == '/') {
            i++; // drops "/.": the next '/' is looked at again
            continue;
        }
        t += s[i];
    }

    size_t keep = 0; // the leading run of slashes stays as it is
    if (t.compare(0, 2, "|\"") == 0) keep = 2;
    while (keep < t.size() && t[keep] == '/') keep++;
    out.assign(t, 0, keep);
    for (size_t i = keep; i < t.size(); i++)
        if (t[i] != '/' || out.empty() || out.back() != '/') out += t[i];

    if (startsWith(out, "//")) {
        for (size_t i = 2; i < out.size() && out[i] != '/'; i++)
            out[i] = i == 2 ? upper(out[i]) : lower(out[i]);
    }
    return true;
}

struct Mount {
    std::string local;   // "/home/"
    std::string network; // "//Server/export/home/"
};

struct PathConfig {
    std::string hostName;
    bool hosts; // whether the /hosts convention is in use on this machine
    std::vector<Mount> mounts;
};

std::mutex configLock;
std::string mountTablePath = "/etc/fstab";
std::string hostNameSetting; // empty: the system's own
std::string hostsDirectory = "/hosts";
std::shared_ptr<const PathConfig> config;

void skipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') p++;
}

std::string field(const char*& p) {
    const char* s = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') p++;
    return std::string(s, size_t(p - s));
}

void reduceTrailingSlash(std::string& s) {
    while (s.size() >= 2 && s[s.size() - 1] == '/' && s[s.size() - 2] == '/') s.pop_back();
}

std::shared_ptr<const PathConfig> buildConfig() {
    auto c = std::make_shared<PathConfig>();
    c->hostName = hostNameSetting.empty() ? hostSpelling(ZuiSys::getHostName())
                                          : hostSpelling(hostNameSetting.c_str());
    struct stat st;
    c->hosts = stat(hostsDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);

    // Each line "host:/exported/path /mount/point ..." becomes a pair at the front of the
    // map; other lines, comments and blank lines are skipped.
    // Read through a descriptor: reading by path may itself convert the path, which would
    // come back here for the map being built.
    int fd = ::open(mountTablePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    size_t size = 0;
    char* text = ZuiSys::load(fd, &size);
    ::close(fd);
    if (!text) return c;
    const char* p = text;
    while (*p) {
        const char* line = p;
        while (*p && *p != '\n') p++;
        std::string l(line, size_t(p - line));
        if (*p) p++;
        const char* q = l.c_str();
        skipBlanks(q);
        if (!*q || *q == '#' || *q == '\r') continue;
        std::string first = field(q);
        skipBlanks(q);
        std::string mountPoint = field(q);
        size_t colon = first.rfind(':');
        if (colon == std::string::npos || mountPoint.empty()) continue;

        std::string network = "//" + first.substr(0, colon) + first.substr(colon + 1) + "/";
        size_t slashes = 0;
        while (slashes + 1 < mountPoint.size() && mountPoint[slashes] == '/' &&
               mountPoint[slashes + 1] == '/')
            slashes++;
        std::string local = mountPoint.substr(slashes) + "/";
        reduceTrailingSlash(network);
        reduceTrailingSlash(local);
        Mount m;
        if (!normalize(m.network, network) || !normalize(m.local, local)) continue;
        c->mounts.insert(c->mounts.begin(), m);
    }
    ZuiMemPool::t_free(text);
    return c;
}

std::shared_ptr<const PathConfig> getConfig() {
    std::lock_guard<std::mutex> g(configLock);
    if (!config) config = buildConfig();
    return config;
}

void setConfig(std::string& setting, const char* value, const char* fallback) {
    std::lock_guard<std::mutex> g(configLock);
    setting = value ? value : fallback;
    config.reset();
}

bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The absolute form of a normalised path: the longest leading part that is an existing
// directory (cut at a '/', never the whole path, so the last name is kept as written)
// resolved to its real name, followed by the rest. Without such a part the path is relative
// to the working directory. False when that cannot be read or the result is too long.
bool absolutePath(std::string& out, const std::string& path) {
    std::string real, rest;
    bool found = false;
    size_t cut = path.rfind('/');
    while (cut != std::string::npos) {
        std::string part = cut == 0 ? std::string("/") : path.substr(0, cut);
        if (isDir(part)) {
            if (char* r = realpath(part.c_str(), nullptr)) {
                real = r;
                free(r);
                rest = path.substr(cut + 1);
                found = true;
                break;
            }
        }
        if (cut == 0) break;
        cut = path.rfind('/', cut - 1);
    }
    if (!found) {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) return false;
        real = cwd;
        free(cwd);
        rest = path;
    }
    out = real;
    if (out.empty() || out.back() != '/') out += '/';
    out += rest;
    return out.size() <= maxChars;
}

bool unc(std::string& out, const std::string& path, const PathConfig& c) {
    if (path.empty() || path[0] == '-' || path[0] == '|' ||
        (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') &&
         (path[1] == '/' || path[1] == '\\')))
        return normalize(out, path);
    if (startsWithNoCase(path, "/hosts/")) return unc(out, "/" + path.substr(6), c);
    std::string p = startsWithNoCase(path, "/tmp_mnt/") ? path.substr(8) : path;

    std::string norm, abs;
    if (!normalize(norm, p)) return false;
    if (!absolutePath(abs, norm)) {
        out = norm; // what cannot be resolved stays as normalised text
        return true;
    }

    const Mount* best = nullptr;
    for (const Mount& m : c.mounts)
        if (startsWith(abs, m.local.c_str()) && (!best || m.local.size() > best->local.size()))
            best = &m;
    if (best) {
        out = best->network + abs.substr(best->local.size());
    } else if (startsWithNoCase(abs, "/hosts/")) {
        return unc(out, "/" + abs.substr(6), c);
    } else {
        if (startsWith(abs, "/tmp_mnt/")) abs.erase(0, 8);
        out = "//" + c.hostName + abs;
    }
    return out.size() <= maxChars;
}

bool local(std::string& out, const std::string& path, const PathConfig& c) {
    if (path.empty() || path[0] == '-' || path[0] == '|') {
        out = path;
        return path.size() <= maxChars;
    }
    std::string u;
    if (!unc(u, path, c)) return false;
    size_t h = 2 + c.hostName.size();
    if (u.size() > h && startsWith(u, "//") && u.compare(2, c.hostName.size(), c.hostName) == 0 &&
        u[h] == '/') {
        out = u.substr(h);
        return true;
    }
    const Mount* best = nullptr;
    for (const Mount& m : c.mounts)
        if (startsWith(u, m.network.c_str()) && (!best || m.network.size() > best->network.size()))
            best = &m;
    if (best) {
        out = best->local + u.substr(best->network.size());
    } else if (c.hosts && u.size() > 2 && startsWith(u, "//") && u[2] != '/') {
        out = "/hosts/" + std::string(1, lower(u[2])) + u.substr(3);
    } else {
        out = u;
    }
    return out.size() <= maxChars;
}

char* answer(char* out, bool ok, const std::string& result) {
    if (!ok || result.size() > maxChars) {
        out[0] = 0;
        return nullptr;
    }
    memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

} // namespace

void ZuiFile::setMountTable(const char* path) {
    setConfig(mountTablePath, path, "/etc/fstab");
}
void ZuiFile::setHostName(const char* name) {
    setConfig(hostNameSetting, name, "");
}
void ZuiFile::setHostsDirectory(const char* path) {
    setConfig(hostsDirectory, path, "/hosts");
}

char* ZuiFile::uncFileName(char* out, const char* path) {
    std::string result;
    bool ok = unc(result, path ? path : "", *getConfig());
    return answer(out, ok, result);
}

char* ZuiFile::localFileName(char* out, const char* path) {
    std::string result;
    bool ok = local(result, path ? path : "", *getConfig());
    return answer(out, ok, result);
}

int ZuiFile::isDirectory(const char* path) {
    return path && isDir(path) ? 1 : 0;
}

const char* ZuiFile::nextPath(const char* list, const char** end) {
    const char* p = list;
    if (p)
        while (*p == ':' || *p == ';') p++;
    if (!p || !*p) {
        if (end) *end = nullptr;
        return nullptr;
    }
    const char* e = p;
    while (*e && *e != ':' && *e != ';') e++;
    if (end) *end = e;
    return p;
}

char* ZuiFile::findFile(char* out, const char* name, const char* pathList, int mode) {
    if (!name || !*name) {
        out[0] = 0;
        return nullptr;
    }
    struct stat st;
    if (access(name, mode) == 0 && stat(name, &st) == 0 && !S_ISDIR(st.st_mode))
        return localFileName(out, name);
    const char* end = pathList;
    while (const char* start = nextPath(end, &end)) {
        // A candidate that would be too long is skipped, never cut to another name.
        std::string candidate = std::string(start, size_t(end - start)) + "/" + name;
        if (candidate.size() > maxChars) continue;
        if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return localFileName(out, candidate.c_str());
    }
    out[0] = 0;
    return nullptr;
}

int ZuiFile::enumDirectory(const char* pathList, EnumCallback callback, void* arg, int dot) {
    const char* end;
    const char* start = nextPath(pathList, &end);
    if (!start) return 0;
    if (nextPath(end, nullptr)) {
        // Several directories: each is listed as a list of its own, with dot 1.
        int sum = 0;
        for (; start; start = nextPath(end, &end))
            sum += enumDirectory(std::string(start, size_t(end - start)).c_str(), callback, arg, 1);
        return sum;
    }

    std::string element(start, size_t(end - start));
    char dir[maxPath];
    if (!localFileName(dir, element.c_str())) return -1;
    DIR* d = opendir(dir);
    if (!d) return -1;
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        if (!dot && (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)) continue;
        std::string entry = std::string(dir) + "/" + e->d_name;
        if (callback(arg, entry.c_str()) != 0) break;
        count++;
    }
    closedir(d);
    return count;
}
