// The process-wide name table. Entries are carved in order from chunks of the plain memory
// pool and never freed; a text long enough to fill most of a chunk gets a block of its own.
// An open-addressing index finds them: each slot packs an entry's address with 16 bits of its
// hash, so a probe rarely touches an entry that does not match. Look-ups read the index
// without a lock; insertions happen under the name-table mutex, which repeats the search so
// that two threads interning the same new text get one entry. The index doubles before it is
// half full: the new one is filled and then published, and the old one stays readable (it is
// never freed), so a reader still probing it either finds its text or takes the locked path.
// Every entry also has a position in an entry list, which is what atoms refer to.
#include "ZuiName.h"

#include "ZuiGlobals.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Entry header: the text's hash, a spare word, position in the entry list, length; the text
// follows, 8-aligned, then a NUL. The length stands in the four bytes right before the text.
struct Entry {
    uint32_t hash;
    uint32_t spare;
    uint32_t index;
    uint32_t length;
    char text[1];
};
const size_t entryHeader = offsetof(Entry, text);
static_assert(entryHeader == 16, "the text follows a 16-byte header");

// The statistics report describes chains over this many buckets (hash modulo the count).
const unsigned nBucket = 0x20000;
const size_t chunkSize = 10224;
const unsigned segmentBits = 16;
const unsigned maxIndex = (1u << 30) - 1;

// The null name: the one interned empty text, outside the table at entry-list position 0.
struct {
    uint32_t hash;
    uint32_t spare;
    uint32_t index;
    uint32_t length;
    char text[8];
} nullEntry = {0, 0, 0, 0, {0}};

// An index slot: 0 when empty, else the entry's address in the low 48 bits and the low 16
// bits of its hash above them. User-space addresses on x86-64 Linux stay below 2^47.
typedef std::atomic<uint64_t> Slot;
const unsigned addressBits = 48;
const uint64_t addressMask = (uint64_t(1) << addressBits) - 1;

struct Index {
    unsigned bits; // 2^bits slots
    Slot* slots;
    Index* previous; // the smaller index it replaced, kept for readers still probing it
};

const unsigned firstIndexBits = 12;
std::atomic<Index*> currentIndex;
std::mutex tableLock;
unsigned entryCount; // under the lock
char* chunkNext;     // what is left of the current chunk
size_t chunkLeft;
// The entry list: segments of 2^16 text pointers, made as positions are handed out.
std::atomic<const char**> segments[1u << (30 - segmentBits)];
std::atomic<unsigned> listed{1}; // positions handed out, the null name's included
std::atomic<const char*> smallInts[201];

Entry* entryOf(const char* text) {
    return reinterpret_cast<Entry*>(const_cast<char*>(text) - entryHeader);
}

const char* listedText(unsigned index) {
    if (index == 0) return nullEntry.text;
    if (index >= listed.load(std::memory_order_acquire)) return nullptr;
    const char** seg = segments[index >> segmentBits].load(std::memory_order_acquire);
    return seg ? seg[index & ((1u << segmentBits) - 1)] : nullptr;
}

// Records a new entry's text at the next position; called under the table lock.
uint32_t listEntry(const char* text) {
    unsigned index = listed.load(std::memory_order_relaxed);
    if (index > maxIndex) return 0; // beyond what an atom can name: atoms of it name ""
    std::atomic<const char**>& seg = segments[index >> segmentBits];
    const char** s = seg.load(std::memory_order_relaxed);
    if (!s) {
        s = static_cast<const char**>(ZuiMemPool::p_calloc(1u << segmentBits, sizeof(char*)));
        seg.store(s, std::memory_order_release);
    }
    s[index & ((1u << segmentBits) - 1)] = text;
    listed.store(index + 1, std::memory_order_release);
    return index;
}

// The first slot to probe for a hash: the top bits of a multiplicative mix, so that the slot
// and the 16 tag bits come from different parts of the hash.
inline size_t homeSlot(uint32_t h, unsigned bits) {
    return size_t((uint64_t(h) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

inline uint64_t slotValue(const Entry* e) {
    return uint64_t(reinterpret_cast<uintptr_t>(e)) | (uint64_t(e->hash & 0xffff) << addressBits);
}

// Probes an index for a text; answers its entry's text, or null with `empty` set to the
// first empty slot met.
const char* findIn(const Index* ix, uint32_t h, const char* s, unsigned n, size_t* empty) {
    const size_t mask = (size_t(1) << ix->bits) - 1;
    const uint64_t tag = uint64_t(h & 0xffff) << addressBits;
    for (size_t i = homeSlot(h, ix->bits);; i = (i + 1) & mask) {
        uint64_t v = ix->slots[i].load(std::memory_order_acquire);
        if (v == 0) {
            if (empty) *empty = i;
            return nullptr;
        }
        if ((v & ~addressMask) != tag) continue;
        const Entry* e = reinterpret_cast<const Entry*>(uintptr_t(v & addressMask));
        if (e->length == n && e->hash == h && memcmp(e->text, s, n) == 0) return e->text;
    }
}

Index* makeIndex(unsigned bits) {
    Index* ix = new Index;
    ix->bits = bits;
    ix->previous = nullptr;
    ix->slots = static_cast<Slot*>(ZuiMemPool::p_calloc(size_t(1) << bits, sizeof(Slot)));
    return ix;
}

// The index to insert into, doubled first when the next entry would fill half of it; called
// under the table lock. The old index is left readable for look-ups still probing it.
Index* indexForInsert() {
    Index* ix = currentIndex.load(std::memory_order_relaxed);
    if (!ix) {
        ix = makeIndex(firstIndexBits);
        currentIndex.store(ix, std::memory_order_release);
    }
    if (size_t(entryCount) + 1 <= (size_t(1) << ix->bits) / 2) return ix;
    Index* grown = makeIndex(ix->bits + 1);
    grown->previous = ix;
    const size_t oldSize = size_t(1) << ix->bits, mask = (size_t(1) << grown->bits) - 1;
    for (size_t k = 0; k < oldSize; k++) {
        uint64_t v = ix->slots[k].load(std::memory_order_relaxed);
        if (!v) continue;
        const Entry* e = reinterpret_cast<const Entry*>(uintptr_t(v & addressMask));
        size_t i = homeSlot(e->hash, grown->bits);
        while (grown->slots[i].load(std::memory_order_relaxed)) i = (i + 1) & mask;
        grown->slots[i].store(v, std::memory_order_relaxed);
    }
    currentIndex.store(grown, std::memory_order_release);
    return grown;
}

// lookup2 over the bytes read as signed chars, each sign-extended before it is shifted.
inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
}

inline uint32_t sb(const char* k, int i) {
    return uint32_t(int32_t(static_cast<signed char>(k[i])));
}

ZuiName intern(const std::string& s) {
    return ZuiName::getString(s.data(), unsigned(s.size()));
}

void appendExpanded(std::string& out, const char* text, unsigned self);

// Appends the spelled-out text of an atom; nested atoms may only name older entries, so the
// expansion always ends.
bool appendAtom(std::string& out, const char* atom, unsigned self) {
    unsigned index = ZuiName::decodeIdx(atom + 1);
    if (index >= self) return false;
    const char* text = listedText(index);
    if (!text) return false;
    appendExpanded(out, text, index);
    return true;
}

void appendExpanded(std::string& out, const char* text, unsigned self) {
    const char* p = text;
    while (*p) {
        const char* run = p;
        while (*p && *p != 0x17) p++;
        out.append(run, p - run);
        if (!*p) break;
        if (strnlen(p, 6) == 6 && appendAtom(out, p, self)) {
            p += 6;
        } else {
            out.push_back(*p++);
        }
    }
}

char* formatBuffer() {
    static thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer.reset(new char[256000]);
    return buffer.get();
}

} // namespace

const char* const ZuiName::null = nullEntry.text;
const ZuiName ZuiName::nullName(nullEntry.text, 0);
const char* const ZuiName::codeTable =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#@";

uint32_t ZuiName::hash(const char* k, unsigned length) {
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = length;
    unsigned len = length;
    while (len >= 12) {
        a += sb(k, 0) + (sb(k, 1) << 8) + (sb(k, 2) << 16) + (sb(k, 3) << 24);
        b += sb(k, 4) + (sb(k, 5) << 8) + (sb(k, 6) << 16) + (sb(k, 7) << 24);
        c += sb(k, 8) + (sb(k, 9) << 8) + (sb(k, 10) << 16) + (sb(k, 11) << 24);
        mix(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
    case 11:
        c += sb(k, 10) << 24;
        [[fallthrough]];
    case 10:
        c += sb(k, 9) << 16;
        [[fallthrough]];
    case 9:
        c += sb(k, 8) << 8;
        [[fallthrough]];
    case 8:
        b += sb(k, 7) << 24;
        [[fallthrough]];
    case 7:
        b += sb(k, 6) << 16;
        [[fallthrough]];
    case 6:
        b += sb(k, 5) << 8;
        [[fallthrough]];
    case 5:
        b += sb(k, 4);
        [[fallthrough]];
    case 4:
        a += sb(k, 3) << 24;
        [[fallthrough]];
    case 3:
        a += sb(k, 2) << 16;
        [[fallthrough]];
    case 2:
        a += sb(k, 1) << 8;
        [[fallthrough]];
    case 1:
        a += sb(k, 0);
        break;
    case 0:
        break;
    }
    mix(a, b, c);
    return c;
}

ZuiName ZuiName::getString(const char* s, unsigned n) {
    if (!s || n == 0) return nullName;
    const uint32_t h = hash(s, n);
    if (const Index* ix = currentIndex.load(std::memory_order_acquire))
        if (const char* t = findIn(ix, h, s, n, nullptr)) return ZuiName(t, 0);

    std::lock_guard<std::mutex> g(tableLock);
    Index* ix = indexForInsert();
    size_t empty = 0;
    if (const char* t = findIn(ix, h, s, n, &empty)) return ZuiName(t, 0);
    size_t size = (size_t(n) + entryHeader + 8) & ~size_t(7);
    Entry* e;
    if (size <= chunkSize) {
        if (size > chunkLeft) {
            chunkNext = static_cast<char*>(ZuiMemPool::p_malloc(chunkSize));
            chunkLeft = chunkSize;
        }
        e = reinterpret_cast<Entry*>(chunkNext);
        chunkNext += size;
        chunkLeft -= size;
    } else {
        e = static_cast<Entry*>(ZuiMemPool::p_malloc(size));
    }
    if (reinterpret_cast<uintptr_t>(e) > addressMask) {
        ZuiSys::error("%Xthe name table can't index an entry at %p\n", static_cast<void*>(e));
        ZuiSys::exit(1);
        abort();
    }
    e->hash = h;
    e->spare = 0;
    e->length = n;
    memcpy(e->text, s, n);
    e->text[n] = 0;
    e->index = listEntry(e->text);
    entryCount++;
    ix->slots[empty].store(slotValue(e), std::memory_order_release);
    return ZuiName(e->text, 0);
}

ZuiName ZuiName::getString(const char* s) {
    return s ? getString(s, unsigned(strlen(s))) : nullName;
}

ZuiName ZuiName::getString(int v) {
    bool small = v >= -100 && v <= 100;
    if (small) {
        if (const char* t = smallInts[v + 100].load(std::memory_order_acquire))
            return ZuiName(t, 0);
    }
    char buf[16];
    char* p = buf + sizeof buf;
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *--p = '-';
    ZuiName name = getString(p, unsigned(buf + sizeof buf - p));
    if (small) smallInts[v + 100].store(name.m_text, std::memory_order_release);
    return name;
}

ZuiName ZuiName::getString(float v) {
    return sprintf("%.7g", double(v));
}
ZuiName ZuiName::getString(double v) {
    return sprintf("%.16g", v);
}
ZuiName ZuiName::printFloat(float v) {
    return sprintf("%g", double(v));
}

ZuiName ZuiName::sprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZuiName name = vsprintf(fmt, args);
    va_end(args);
    return name;
}

ZuiName ZuiName::vsprintf(const char* fmt, va_list args) {
    const int size = 256000;
    char* buf = formatBuffer();
    int n = vsnprintf(buf, size, fmt, args);
    if (n < 0) return nullName;
    if (n >= size) {
        ZuiSys::error("%Xbuffer overflow in ZuiName::sprintf()\n");
        n = size - 1;
    }
    return getString(buf, unsigned(n));
}

unsigned ZuiName::nEntry() {
    std::lock_guard<std::mutex> g(tableLock);
    return entryCount;
}

void ZuiName::encodeIdx(char* out, unsigned v) {
    for (int i = 0; i < 5; i++) out[i] = codeTable[(v >> (6 * i)) & 63];
}

unsigned ZuiName::decodeIdx(const char* in) {
    unsigned v = 0;
    for (int i = 0; i < 5; i++) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        unsigned d = c >= '0' && c <= '9'   ? c - '0'
                     : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                     : c >= 'a' && c <= 'z' ? c - 'a' + 36
                     : c == '#'             ? 62
                                            : 63;
        v += d << (6 * i);
    }
    return v;
}

void ZuiName::stats() {
    // Chain lengths as a table of nBucket chains would have them: entries counted by their
    // hash modulo the bucket count.
    std::vector<unsigned> len(nBucket, 0);
    unsigned n;
    {
        std::lock_guard<std::mutex> g(tableLock);
        n = entryCount;
        const unsigned last = listed.load(std::memory_order_acquire);
        for (unsigned i = 1; i < last; i++)
            if (const char* t = listedText(i)) len[entryOf(t)->hash & (nBucket - 1)]++;
    }
    const double mean = double(n) / nBucket;
    unsigned lo = ~0u, hi = 0;
    double dev = 0, var = 0;
    for (unsigned i = 0; i < nBucket; i++) {
        if (len[i] < lo) lo = len[i];
        if (len[i] > hi) hi = len[i];
        dev += std::fabs(len[i] - mean);
        var += (len[i] - mean) * (len[i] - mean);
    }
    dev /= nBucket;
    var /= nBucket - 1;
    ZuiSys::error("\n");
    ZuiSys::error("zuiname entries per bucket stats\n");
    ZuiSys::error("min        %d\n", int(lo));
    ZuiSys::error("max        %d\n", int(hi));
    ZuiSys::error("mean       %g\n", mean);
    ZuiSys::error("mean dev   %g\n", dev);
    ZuiSys::error("variance   %g\n", var);
    ZuiSys::error("std dev    %g\n", std::sqrt(var));
    ZuiSys::error("max : mean %g\n", mean > 0 ? hi / mean : 0.0);
    ZuiSys::error("\n");
}

ZuiName ZuiName::addSep(const ZuiName& b, char sep) const {
    if (isNull()) return b;
    if (b.isNull()) return *this;
    std::string s(m_text, length());
    s.push_back(sep);
    s.append(b.m_text, b.length());
    return intern(s);
}

ZuiName ZuiName::suffix(int mode, char sep) const {
    unsigned n = length();
    if (mode) {
        const char* last = static_cast<const char*>(memrchr(m_text, sep, n));
        if (!last) return nullName;
        return getString(last + 1, unsigned(m_text + n - last - 1));
    }
    unsigned start = n;
    while (start > 0) {
        char c = m_text[start - 1];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
        start--;
    }
    if (start == 0 || m_text[start - 1] != sep) return nullName;
    return getString(m_text + start, n - start);
}

ZuiName ZuiName::prefix(int mode, char sep) const {
    ZuiName s = suffix(mode, sep);
    if (s.isNull()) return *this;
    return getString(m_text, length() - s.length() - 1);
}

ZuiName ZuiName::replace(char a, char b) const {
    std::string s(m_text, length());
    for (char& c : s)
        if (c == a) c = b;
    return intern(s);
}

ZuiName ZuiName::lowerCase() const {
    std::string s(m_text, length());
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return intern(s);
}

ZuiName ZuiName::upperCase() const {
    std::string s(m_text, length());
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return intern(s);
}

ZuiName ZuiName::removeSpaces(int mode) const {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    const char* b = m_text;
    const char* e = m_text + length();
    if (mode & 1)
        while (b < e && blank(*b)) b++;
    if (mode & 2)
        while (e > b && blank(e[-1])) e--;
    return getString(b, unsigned(e - b));
}

int ZuiName::strcmp(const ZuiName& o) const {
    if (m_text == o.m_text) return 0;
    if (isNull()) return -1;
    if (o.isNull()) return 1;
    return ::strcmp(m_text, o.m_text);
}

ZuiName& ZuiName::operator+=(const ZuiName& o) {
    *this = *this + o;
    return *this;
}

ZuiName ZuiName::operator+(const ZuiName& o) const {
    if (isNull()) return o;
    if (o.isNull()) return *this;
    std::string s(m_text, length());
    s.append(o.m_text, o.length());
    return intern(s);
}

ZuiName ZuiName::operator+(const char* s) const {
    return *this + getString(s);
}
ZuiName ZuiName::operator+(int v) const {
    return *this + getString(v);
}
ZuiName ZuiName::operator+(char c) const {
    return *this + getString(&c, 1);
}
ZuiName operator+(const char* s, const ZuiName& n) {
    return ZuiName::getString(s) + n;
}
ZuiName operator+(int v, const ZuiName& n) {
    return ZuiName::getString(v) + n;
}
ZuiName operator+(char c, const ZuiName& n) {
    return ZuiName::getString(&c, 1) + n;
}

ZuiName ZuiName::compress() const {
    char atom[6];
    atom[0] = 0x17;
    encodeIdx(atom + 1, isNull() ? 0 : entryOf(m_text)->index);
    return getString(atom, 6);
}

ZuiName ZuiName::expand() const {
    if (!isAtom()) return *this;
    std::string out;
    if (!appendAtom(out, m_text, entryOf(m_text)->index)) return *this;
    return intern(out);
}

ZuiName ZuiName::fromAtom(const ZuiName& atom, const ZuiName& within) {
    if (!atom.isAtom()) return nullName;
    unsigned index = decodeIdx(atom.m_text + 1);
    unsigned bound = entryOf(within.isNull() ? atom.m_text : within.m_text)->index;
    if (index == 0 || index >= bound) return nullName;
    const char* text = listedText(index);
    return text ? ZuiName(text, 0) : nullName;
}

extern "C" ZuiName stringf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ZuiName name = ZuiName::vsprintf(fmt, args);
    va_end(args);
    return name;
}

extern "C" ZuiName strsub(const char* s, int start, int len) {
    if (!s || len < 1) return ZuiName::nullName;
    int n = int(strlen(s));
    if (start < 1) start = 0;
    if (start > n) start = n;
    if (len > n - start) len = n - start;
    return ZuiName::getString(s + start, unsigned(len));
}

// The table's statistics at exit, when the setting sys.nameStats asks for them.
namespace {

// Made at each use: usable before this file's static initialisation has run.
ZuiName nameStatsKey() {
    return ZuiName("sys.nameStats");
}

void reportNameStats() {
    // Settings are read on the settings thread only; an exit from elsewhere skips the report.
    if (!ZuiGlobals::onSettingsThread()) return;
    ZuiPlug* p = ZuiGlobals::ref(nameStatsKey(), ZuiPlug::IntType, 0);
    if (p && p->asInt() != 0) ZuiName::stats();
}

struct Loader {
    Loader() {
        ZuiGlobals::def(nameStatsKey(), 0);
        ZuiSys::atexit(reportNameStats);
    }
} loader;

} // namespace
