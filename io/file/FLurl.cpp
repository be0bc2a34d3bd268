// URL drivers and their aliases, URL names and FLfile::open_url. A name whose host is a
// registered driver is transferred by that driver in a thread over a memory pipe; any other
// host is resolved as a network host and the file read or written locally when the host is
// this machine, else through a remote shell started with an argument vector (no local shell
// reads the host or file name).
#include "FLurl.h"

#include "FLfile.h"
#include "FLlinks.h"
#include "FLmpipe.h"
#include "FLsystem.h"
#include "XLsymb.h"
#include "xnode.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

const int kMpipeSize = 0x20000;


// The result is a malloc'd string the caller must free, and an empty one for null. Blanks here are
// only spaces and tabs: "  a b\t" gives "a b".
char* blankTrimmed(const char* s) {
    if (!s) return strdup("");
    while (*s == ' ' || *s == '\t') s++;
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
    return strndup(s, n);
}

// Once the thread has started, it owns the block and both objects the block points to.
struct TransferBlock {
    FLurldriver* driver;
    FLfile* file;
    bool writing;
};

void transferThread(void* p) {
    TransferBlock* b = static_cast<TransferBlock*>(p);
    // The flag is seen from the side that called open_url: when that side writes, the driver's
    // write takes its input from the far end of the pipe.
    if (b->writing)
        b->driver->write(b->file);
    else
        b->driver->read(b->file);
    delete b->file;
    delete b->driver;
    delete b;
}

// The canonical name of a host, or "" when it does not resolve.
std::string canonical(const char* host) {
    std::string name;
    return FLsystem::lookuphost(host, &name, nullptr) ? name : std::string();
}

// A host name a remote shell may be given: letters, digits, '.', '-' and '_', not
// beginning with '-'.
bool plainHost(const std::string& host) {
    // A leading '-' is refused because rsh would take such a word as an option.
    if (host.empty() || host[0] == '-') return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// The text quoted for the remote shell: in single quotes, a quote as '\''. A leading "~"
// stays outside, so that the remote shell still expands it.
std::string remoteQuoted(const std::string& path) {
    std::string out;
    size_t i = 0;
    if (!path.empty() && path[0] == '~') {
        size_t slash = path.find('/');
        std::string user = path.substr(0, slash);
        bool plain = true;
        for (size_t k = 1; k < user.size(); k++)
            if (!std::isalnum(static_cast<unsigned char>(user[k])) && user[k] != '_' && user[k] != '-')
                plain = false;
        if (plain) {
            out = user;
            i = user.size();
        }
    }
    // Inside single quotes a POSIX shell treats no character as special but the quote itself, so
    // each quote closes the text, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    out += '\'';
    for (; i < path.size(); i++) {
        if (path[i] == '\'')
            out += "'\\''";
        else
            out += path[i];
    }
    return out + '\'';
}

} // namespace

// --- settings ------------------------------------------------------------------------------

envstr::envstr(const char* k, const char* v)
    : next(nullptr), prev(nullptr), key(blankTrimmed(k)), value(blankTrimmed(v)) {}

envstr::~envstr() {
    // Both texts come from strdup or strndup, here and in FLurldriver::set, so they need free, not
    // delete.
    std::free(key);
    std::free(value);
}

// --- drivers --------------------------------------------------------------------------------

FLlinks<FLurldriver>& FLurldriver::registry() {
    // Built on first use, so a driver constructed during static initialisation finds the list
    // ready whatever the order of the source files. It is never deleted, so drivers destroyed at
    // exit can still unlink themselves.
    static FLlinks<FLurldriver>* list = nullptr;
    if (!list) list = new FLlinks<FLurldriver>(&FLurldriver::m_next, &FLurldriver::m_prev);
    return *list;
}

// Every instance enters the registry, including one made by dup; find takes its copies off again.
FLurldriver::FLurldriver() : m_next(nullptr), m_prev(nullptr), m_settings(nullptr) {
    registry().append(this);
}

FLurldriver::~FLurldriver() {
    // A copy handed out by find is already off the list, so remove is called a second time for it
    // and has to accept that.
    unregister();
    while (envstr* e = m_settings) {
        m_settings = e->next;
        delete e;
    }
}

void FLurldriver::unregister() {
    registry().remove(this);
}

void FLurldriver::set(const char* key, const char* value) {
    if (!key) return;
    // Follows the loop to the tail, so a new key is appended while a replaced one keeps its place.
    envstr* last = nullptr;
    for (envstr* e = m_settings; e; last = e, e = e->next) {
        if (strcasecmp(e->key, key) != 0) continue;
        if (value) {
            std::free(e->value);
            e->value = strdup(value);
        } else {
            // An entry without a predecessor is the first, so the list head moves instead.
            if (e->prev)
                e->prev->next = e->next;
            else
                m_settings = e->next;
            if (e->next) e->next->prev = e->prev;
            delete e;
        }
        return;
    }
    if (!value) return;
    envstr* e = new envstr(key, value);
    e->prev = last;
    if (last)
        last->next = e;
    else
        m_settings = e;
}

void FLurldriver::set(const char* text) {
    if (!text) return;
    // The split is at the first '=', so a value may contain more of them: "opt=a=b" sets opt to
    // "a=b".
    const char* eq = std::strchr(text, '=');
    if (!eq) {
        char* key = blankTrimmed(text);
        set(key, nullptr);
        std::free(key);
        return;
    }
    std::string key(text, eq);
    char* k = blankTrimmed(key.c_str());
    set(k, eq + 1);
    std::free(k);
}

const char* FLurldriver::get(const char* key) const {
    // The returned text belongs to the setting and lasts only until that key is set or removed, or
    // the driver is deleted.
    for (envstr* e = m_settings; e; e = e->next)
        if (key && strcasecmp(e->key, key) == 0) return e->value;
    return nullptr;
}

void FLurldriver::dupenv(const FLurldriver* other) {
    // Where both drivers have a key, the other's value wins; keys found only here stay.
    for (envstr* e = other ? other->m_settings : nullptr; e; e = e->next) set(e->key, e->value);
}

FLurldriver* FLurldriver::find(const char* name) {
    return find(name, 0);
}

FLurldriver* FLurldriver::find(const char* name, int depth) {
    // Depths 0 to 16 are searched, so a chain of at most 16 aliases can still reach a real driver.
    if (!name || depth > 16) return nullptr; // aliases that lead round in a circle
    FLurldriver* entry = nullptr;
    // The match nearest the head of the list wins, so a second entry with the same name stays
    // hidden while the first exists.
    for (FLurldriver* d = registry().head; d && !entry; d = d->m_next)
        if (strcasecmp(d->name(), name) == 0) entry = d;
    if (!entry) return nullptr;
    if (const char* target = entry->get("driver")) {
        const char* dso = entry->get("dso");
        // The library must be loaded before the target is looked up, since loading it is what
        // registers the driver.
        if (dso && !FLsystem::loaddso(dso)) return nullptr;
        FLurldriver* found = find(target, depth + 1);
        // Settings are applied as the recursion returns, so the alias asked for comes last and
        // wins. If a leads to b and b to a real driver, the copy gets b's settings, then a's.
        if (found) found->dupenv(entry);
        return found;
    }
    FLurldriver* copy = entry->dup();
    // The base constructor has just registered the copy. Left there, later searches could find
    // this private object, and its owner will delete it.
    if (copy) copy->unregister();
    return copy;
}

FLurldriver* FLurldriver::defdriver(const char* name, const char* const* settings, int count) {
    // The constructor registers the alias, and it stays in the registry after the caller drops the
    // pointer.
    XLurldriver* d = new XLurldriver(name ? name : "");
    for (int i = 0; i < count; i++) d->set(settings[i]);
    return d;
}

FLurldriver* FLurldriver::defaccom(const char* name, const char* const* settings, int count) {
    // The fixed settings follow the caller's, so they replace any "driver" or "dso" given there.
    FLurldriver* d = defdriver(name, settings, count);
    d->set("driver=Velar Works's Accom Driver v1.0");
    d->set("dso=plugins/delayed/accom.so");
    return d;
}

XLurldriver::XLurldriver(const char* name) : m_name(strdup(name ? name : "")) {}

XLurldriver::~XLurldriver() {
    std::free(m_name);
}

// --- URL names ------------------------------------------------------------------------------

int FLfile::isurl(const char* name) {
    if (!name) return 0;
    if (name[0] == '/' && name[1] == '/') return 1;
    const char* slash = std::strchr(name, '/');
    return slash && slash > name && slash[-1] == ':' && slash[1] == '/';
}

int FLfile::open_url(const char* name, const char* mode, int raw) {
    if (!name || !mode) {
        seterror(E_BADARG);
        return -1;
    }
    // Bad null arguments leave an open file alone, but every later failure finds it already
    // closed.
    if (isopen()) close();
    const char* slash = std::strchr(name, '/');
    if (!slash) {
        seterror(E_BADARG);
        return -1;
    }
    std::string protocol = slash > name ? std::string(name, size_t(slash - name - 1)) : "";
    const char* hostStart = slash[1] ? slash + 2 : slash + 1;
    const char* hostEnd = std::strchr(hostStart, '/');
    std::string host = hostEnd ? std::string(hostStart, hostEnd) : std::string(hostStart);
    std::string file = hostEnd ? std::string(hostEnd + 1) : std::string();
    bool writing = mode[0] != 'r';

    if (FLurldriver* driver = FLurldriver::find(host.c_str())) {
        FLmpipe *r = nullptr, *w = nullptr;
        if (FLsystem::mpipe(&r, &w, kMpipeSize) != 0) {
            delete driver;
            seterror(E_RTL);
            return -1;
        }
        // Set after find has merged the alias settings, so the URL's own parts override them. For
        // a name starting with "//", a protocol set by the alias is kept.
        driver->set("host", host.c_str());
        if (slash > name) driver->set("protocol", protocol.c_str());
        driver->set("filename", file.c_str());
        // The far end runs opposite to the caller's: it reads from r when the caller writes to w,
        // and writes to w when the caller reads from r.
        FLfile* far = new FLfile;
        far->okmagic(0);
        far->open(writing ? r : w, writing ? "r" : "w", 1);
        long h = FLsystem::sproc(transferThread, new TransferBlock{driver, far, writing});
        if (h == -1) {
            // No thread took ownership, so the driver, the far file and the near pipe end are
            // disposed of here. After a successful start neither driver nor far may be touched.
            delete far;
            delete driver;
            (writing ? w : r)->close();
            delete (writing ? w : r);
            seterror(E_RTL);
            return -1;
        }
        int result = writing ? open(w, "w", 1) : open(r, "r", raw);
        // The transfer is waited for at close (a reading one ends when the pipe closes).
        addwpid(h);
        return result;
    }

    std::string remote = canonical(host.c_str());
    if (remote.empty()) {
        seterror(E_HOST);
        return -1;
    }
    if (file.empty()) {
        seterror(E_BADARG);
        return -1;
    }
    // "etc/x" becomes "/etc/x", while names starting with '.' or '~' go on unchanged.
    std::string path = file[0] == '.' || file[0] == '~' ? file : "/" + file;
    char local[65] = "";
    ::gethostname(local, 64);
    // gethostname need not terminate a name it had to cut short.
    local[64] = 0;
    if (strcasecmp(canonical(local).c_str(), remote.c_str()) == 0 ||
        strcasecmp(remote.c_str(), canonical("localhost").c_str()) == 0)
        return open(path.c_str(), mode, raw);
    // Checked only now because a driver or local name never reaches the command line.
    if (!plainHost(host)) {
        seterror(E_HOST);
        return -1;
    }
    // The remote shell reads the command words; the path goes quoted for it.
    std::vector<std::string> words = writing ? std::vector<std::string>{"rsh", host, "cat", ">",
                                                                         remoteQuoted(path)}
                                             : std::vector<std::string>{"rsh", "-n", host, "cat",
                                                                         remoteQuoted(path)};
    int fds[2];
    if (FLsystem::pipe(fds, 0, 0) != 0) {
        seterror(E_RTL);
        return -1;
    }
    // A writing open feeds the pipe to cat's standard input, a reading one collects cat's standard
    // output. When reading, -n keeps rsh off this process's own input.
    long pid = FLsystem::spawnargv(words, writing ? fds[0] : -1, writing ? -1 : fds[1]);
    // The close that follows may change errno. That close is needed when reading, because a write
    // end left open here would keep end of file from ever arriving.
    const int spawnError = errno;
    ::close(writing ? fds[0] : fds[1]);
    int mine = writing ? fds[1] : fds[0];
    if (pid < 0) {
        ::close(mine);
        errno = spawnError;
        seterror(E_RTL);
        return -1;
    }
    char fdname[32];
    std::snprintf(fdname, sizeof fdname, "fd:%d", mine);
    int result = openinternal(fdname, mode, raw);
    // Even when the open fails the child has been started, so its pipe end is closed here and its
    // pid is still recorded for waiting.
    if (result != 0) ::close(mine);
    addwpid(pid);
    return result;
}

// --- XL functions -----------------------------------------------------------------------------

namespace {

// A native call's arguments arrive as addresses (a function without a result has no
// result slot in front); each text argument's address holds the text.
void defCall(void* args, int count, const void* data) {
    void** slots = static_cast<void**>(args);
    std::vector<const char*> texts;
    for (int i = 0; i < count; i++) {
        char** slot = static_cast<char**>(slots[i]);
        // A null slot or text becomes "", so the driver functions get no null pointers. The texts
        // are only borrowed; the settings keep copies.
        texts.push_back(slot && *slot ? *slot : "");
    }
    if (texts.empty()) return;
    if (data)
        FLurldriver::defaccom(texts[0], texts.data() + 1, int(texts.size()) - 1);
    else
        FLurldriver::defdriver(texts[0], texts.data() + 1, int(texts.size()) - 1);
}

struct RegisterFunctions {
    RegisterFunctions() {
        // Only the address matters: non-null data makes defCall choose defaccom. Being static, it
        // stays valid after the constructor returns.
        static const int accom = 1;
        XLsymb* g = XLsymb::globalscope();
        g->deffunc("defdriver", "+ss", XL_VOID, 0, defCall, nullptr, nullptr, nullptr);
        g->deffunc("defaccom", "+ss", XL_VOID, 0, defCall, nullptr, nullptr, &accom);
    }
} registerFunctions;

} // namespace
