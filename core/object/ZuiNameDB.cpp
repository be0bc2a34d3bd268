// The base-name counters of default node names, and the name database with its file form.
#include "ZuiNameDB.h"

#include "ZuiFile.h"
#include "ZuiMemPool.h"
#include "ZuiSys.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// -----------------------------------------------------------------------------------------
// Base-name counters

namespace {

ZuiBaseNameEntry* baseNameBuckets[ZuiBaseNameEntry::nBucket];
unsigned baseNameCount;

} // namespace

ZuiBaseNameEntry::ZuiBaseNameEntry(const ZuiName& name, unsigned bucket)
    : m_next(baseNameBuckets[bucket % nBucket]), m_name(name), m_counter(0) {
    baseNameBuckets[bucket % nBucket] = this;
    baseNameCount++;
}

unsigned ZuiBaseNameEntry::bucketOf(const ZuiName& name) {
    return unsigned((reinterpret_cast<uintptr_t>(name.text()) >> 3) % nBucket);
}

ZuiBaseNameEntry* ZuiBaseNameEntry::find(const ZuiName& name) {
    for (ZuiBaseNameEntry* e = baseNameBuckets[bucketOf(name)]; e; e = e->m_next)
        if (e->m_name == name) return e;
    return nullptr;
}

ZuiBaseNameEntry* ZuiBaseNameEntry::get(const ZuiName& name) {
    if (ZuiBaseNameEntry* e = find(name)) return e;
    return new ZuiBaseNameEntry(name, bucketOf(name));
}

void ZuiBaseNameEntry::clearTable() {
    if (baseNameCount == 0) return;
    baseNameCount = 0;
    for (ZuiBaseNameEntry*& head : baseNameBuckets) {
        while (ZuiBaseNameEntry* e = head) {
            head = e->m_next;
            delete e;
        }
    }
}

unsigned ZuiBaseNameEntry::count() {
    return baseNameCount;
}

// -----------------------------------------------------------------------------------------
// Name databases
//
// File form (little-endian 32-bit fields, written byte by byte):
//   "NSDB", version 0x10001, atom size 6, payload size (total - 16),
//   entry count N, N times (length L, L bytes of text in file form, zeros up to a multiple
//   of 4), list count M, M entry numbers.
// The text of an entry in file form holds, in place of each nested atom's digits, the digits
// of the number of the entry that holds the nested text; nested texts are numbered first.

struct ZuiNameDB::Entry {
    Entry* next;
    ZuiName atom;
    char* text; // file form, NUL-terminated
    uint32_t length;
    uint32_t number;
};

namespace {

const char atomMark = 0x17;
const unsigned atomSize = 6;
const size_t headerSize = 16;

unsigned bucketOfAtom(const ZuiName& atom) {
    return unsigned((reinterpret_cast<uintptr_t>(atom.text()) >> 3) % ZuiNameDB::nBucket);
}

void put32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t padded(size_t n) {
    return (n + 3) & ~size_t(3);
}

// Reads exactly n bytes into a buffer that grows only as data arrives, so a size field that
// claims more than the file holds never makes a block of that size. Null on a short read.
unsigned char* readExactly(ZuiFile& f, size_t n) {
    const size_t step = size_t(1) << 20;
    unsigned char* buf = nullptr;
    size_t have = 0;
    while (have < n) {
        size_t want = n - have < step ? n - have : step;
        buf = static_cast<unsigned char*>(ZuiMemPool::t_realloc(buf, have + want));
        size_t got = f.read(buf + have, want);
        have += got;
        if (got < want) {
            ZuiMemPool::t_free(buf);
            return nullptr;
        }
    }
    return buf;
}

} // namespace

ZuiNameDB::ZuiNameDB() : m_buckets(nBucket) {
    for (unsigned i = 0; i < nBucket; i++) m_buckets[i] = nullptr;
}

ZuiNameDB::~ZuiNameDB() {
    clear();
}

void ZuiNameDB::clear() {
    for (Entry* e : m_entries) {
        delete[] e->text;
        delete e;
    }
    m_entries.clear();
    m_list.clear();
    for (unsigned i = 0; i < nBucket; i++) m_buckets[i] = nullptr;
}

ZuiNameDB::Entry* ZuiNameDB::findEntry(const ZuiName& atom) const {
    for (Entry* e = m_buckets[bucketOfAtom(atom)]; e; e = e->next)
        if (e->atom == atom) return e;
    return nullptr;
}

void ZuiNameDB::link(Entry* e) {
    unsigned b = bucketOfAtom(e->atom);
    e->next = m_buckets[b];
    m_buckets[b] = e;
    m_entries.append(e);
}

int ZuiNameDB::addName(const ZuiName& atom) {
    int number = atom.isAtom() ? addString(atom) : -1;
    if (number < 0) {
        ZuiSys::error("%Xnew database entry is invalid\n");
        return -1;
    }
    m_list.append(uint32_t(number));
    return int(m_list.getCount()) - 1;
}

int ZuiNameDB::addString(const ZuiName& atom) {
    if (Entry* e = findEntry(atom)) return int(e->number);

    // Texts are added depth first with a stack of their own rather than by recursion, so
    // that a long chain of nested identities cannot exhaust the thread's stack. Each pending
    // text is scanned from where it stopped; a nested atom without an entry is pushed, and
    // the scan resumes once the nested text has its number.
    struct Pending {
        ZuiName atom;
        ZuiName text;
        std::string form;
        size_t at;
    };
    ZuiName text = ZuiName::fromAtom(atom);
    if (!atom.isAtom() || text.isNull()) return -1;
    std::vector<Pending> stack;
    stack.push_back(Pending{atom, text, std::string(text.text(), text.length()), 0});
    int number = -1;
    while (!stack.empty()) {
        Pending& top = stack.back();
        bool pushed = false;
        while (top.at + atomSize <= top.form.size()) {
            if (top.form[top.at] != atomMark) {
                top.at++;
                continue;
            }
            // A nested atom must refer to an entry older than the text holding it, as expand
            // requires; anything else could not be stored as a smaller entry number.
            ZuiName nested = ZuiName::getString(top.text.text() + top.at, atomSize);
            ZuiName nestedText = ZuiName::fromAtom(nested, top.text);
            if (nestedText.isNull()) return -1;
            if (Entry* e = findEntry(nested)) {
                ZuiName::encodeIdx(&top.form[top.at + 1], e->number);
                top.at += atomSize;
                continue;
            }
            stack.push_back(Pending{nested, nestedText,
                                    std::string(nestedText.text(), nestedText.length()), 0});
            pushed = true;
            break;
        }
        if (pushed) continue;

        Entry* e = new Entry;
        e->atom = top.atom;
        e->length = uint32_t(top.form.size());
        e->text = new char[top.form.size() + 1];
        memcpy(e->text, top.form.c_str(), top.form.size() + 1);
        e->number = m_entries.getCount();
        link(e);
        number = int(e->number);
        stack.pop_back();
    }
    return number;
}

ZuiName ZuiNameDB::getName(int i) const {
    if (i < 0 || unsigned(i) >= m_list.getCount()) return ZuiName::nullName;
    uint32_t number = m_list[unsigned(i)];
    return number < m_entries.getCount() ? m_entries[number]->atom : ZuiName::nullName;
}

int ZuiNameDB::save(ZuiFile& f) {
    size_t total = headerSize + 4 + 4 + size_t(4) * m_list.getCount();
    for (const Entry* e : m_entries) total += 4 + padded(e->length);
    if (total - headerSize > size_t(INT32_MAX) - 8) return -1;

    unsigned char* image = static_cast<unsigned char*>(ZuiMemPool::t_calloc(1, total));
    memcpy(image, "NSDB", 4);
    put32(image + 4, version);
    put32(image + 8, atomSize);
    put32(image + 12, uint32_t(total - headerSize));
    unsigned char* p = image + headerSize;
    put32(p, m_entries.getCount());
    p += 4;
    for (const Entry* e : m_entries) {
        put32(p, e->length);
        memcpy(p + 4, e->text, e->length);
        p += 4 + padded(e->length);
    }
    put32(p, m_list.getCount());
    p += 4;
    for (uint32_t number : m_list) {
        put32(p, number);
        p += 4;
    }
    size_t written = f.write(image, total);
    ZuiMemPool::t_free(image);
    return written == total ? int(written) : -1;
}

int ZuiNameDB::load(ZuiFile& f, bool quiet) {
    clear();
    unsigned char header[headerSize];
    if (f.read(header, headerSize) != headerSize || memcmp(header, "NSDB", 4) != 0) {
        if (!quiet) ZuiSys::error("%Xbad database header\n");
        return -1;
    }
    int32_t payload = int32_t(get32(header + 12));
    if (get32(header + 4) != version || get32(header + 8) != atomSize || payload <= 0) return 0;
    if (payload > INT32_MAX - 8) {
        if (!quiet) ZuiSys::error("%Xbad database header\n");
        return -1;
    }
    // A file cut short (a frame index still being written elsewhere) is no error of ours:
    // the database stays empty without a message.
    unsigned char* data = readExactly(f, size_t(payload));
    if (!data) return -1;

    // Every length, count and number is checked against what the payload holds before it
    // is used.
    const size_t size = size_t(payload);
    size_t at = 0;
    auto invalid = [&]() {
        ZuiMemPool::t_free(data);
        clear();
        if (!quiet) ZuiSys::error("%Xinvalid database entry\n");
        return -1;
    };
    if (size < 8) return invalid();
    uint32_t n = get32(data);
    at = 4;
    // Each entry takes at least its 4-byte length; the list count follows them.
    if (n > (size - 8) / 4) return invalid();
    for (uint32_t i = 0; i < n; i++) {
        if (size - at < 4) return invalid();
        uint32_t length = get32(data + at);
        at += 4;
        if (length > size - at || padded(length) > size - at) return invalid();
        const char* text = reinterpret_cast<const char*>(data + at);
        if (memchr(text, 0, length)) return invalid();

        // The atom's text: each nested entry number replaced by the referenced entry's atom.
        std::string spelled(text, length);
        for (size_t k = 0; k + atomSize <= length; k++) {
            if (text[k] != atomMark) continue;
            unsigned nested = ZuiName::decodeIdx(text + k + 1);
            if (nested >= i) return invalid();
            memcpy(&spelled[k + 1], m_entries[nested]->atom.text() + 1, atomSize - 1);
            k += atomSize - 1;
        }
        Entry* e = new Entry;
        e->atom = ZuiName::getString(spelled.data(), unsigned(spelled.size())).compress();
        e->length = length;
        e->text = new char[length + 1];
        memcpy(e->text, text, length);
        e->text[length] = 0;
        e->number = i;
        link(e);
        at += padded(length);
    }
    if (size - at < 4) return invalid();
    uint32_t m = get32(data + at);
    at += 4;
    if (m > (size - at) / 4) return invalid();
    for (uint32_t j = 0; j < m; j++, at += 4) {
        uint32_t number = get32(data + at);
        if (number >= n) return invalid();
        m_list.append(number);
    }
    ZuiMemPool::t_free(data);
    return payload + 8;
}
