// The user-settings registry: a fixed hash table of entries keyed by interned name, and its
// saved form, a SetKey call whose texts are written as string literals so that any text
// (quotes, backslashes, line feeds) reads back unchanged.
#include "ZuiRegistry.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiMemoryFile.h"
#include "ZuiPlug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const unsigned nBuckets = 1021;

int active;
// Chains run newest first and own their entries until flush deletes them.
ZuiRegistry::Entry* buckets[nBuckets];

unsigned bucketOf(const ZuiName& key) {
    // Hashes the address of the interned text, not its characters: address 8176 gives 1022, so
    // bucket 1. Bucket order can differ from run to run, which is why makeArray sorts.
    return unsigned((reinterpret_cast<uintptr_t>(key.text()) >> 3) % nBuckets);
}

ZuiRegistry::Entry* find(const ZuiName& key) {
    for (ZuiRegistry::Entry* e = buckets[bucketOf(key)]; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

// Byte order of the whole texts, zero bytes included.
bool keyBefore(const ZuiRegistry::Entry* a, const ZuiRegistry::Entry* b) {
    unsigned la = a->key.length(), lb = b->key.length();
    int c = memcmp(a->key.text(), b->key.text(), std::min(la, lb));
    // When one key begins with the other the shorter comes first: "ab" before "abc".
    return c < 0 || (c == 0 && la < lb);
}

bool put(ZuiFile* f, const ZuiName& text) {
    return f->write(text.text(), text.length()) == text.length();
}

} // namespace

void ZuiRegistry::activate(int on) {
    // Switching off hides the entries from getKey but deletes none; makeArray, serialize and flush
    // work on them regardless.
    active = on;
}

void ZuiRegistry::setKey(const ZuiName& key, const ZuiName& value, unsigned flags) {
    if (!active) return;
    if (Entry* e = find(key)) {
        // Changed in place, so a key has one entry and pointers handed out by makeArray stay good.
        e->value = value;
        e->flags = flags;
        return;
    }
    Entry*& head = buckets[bucketOf(key)];
    head = new Entry{key, value, flags, head};
}

ZuiName ZuiRegistry::getKey(const ZuiName& key, unsigned* flags) {
    if (!active) return ZuiName::nullName;
    Entry* e = find(key);
    if (!e) return ZuiName::nullName;
    if (flags) *flags = e->flags;
    return e->value;
}

// The pointers lead to the table's own entries and must not be used after flush. A mask of 0
// selects nothing.
void ZuiRegistry::makeArray(ZuiPArray<Entry>* out, unsigned mask) {
    for (unsigned b = nBuckets; b-- > 0;)
        for (Entry* e = buckets[b]; e; e = e->next)
            if (e->flags & mask) out->append(e);
    std::sort(out->begin(), out->end(), keyBefore);
}

int ZuiRegistry::serialize(ZuiFile* f, unsigned mask, const char* prefix) {
    ZuiPArray<Entry> entries;
    makeArray(&entries, mask);
    // Secret settings never reach a file.
    ZuiPArray<Entry> saved;
    // Without a prefix the length is 0, and comparing no characters lets every key through.
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    for (Entry* e : entries)
        if (!ZuiGlobals::isSecretKey(e->key) &&
            std::strncmp(e->key.text(), prefix ? prefix : "", prefixLength) == 0)
            saved.append(e);
    unsigned n = saved.getCount();
    if (n == 0) return 0;
    bool ok = put(f, ZuiName("\n\n// User Interface settings\n\nSetKey(\n"));
    // The first failed write ends the loop, and what was written before it stays in the file. The
    // last pair gets no comma.
    for (unsigned i = 0; i < n && ok; i++)
        ok = put(f, ZuiName("    \"")) && put(f, ZuiLex::unprocessString(saved[i]->key)) &&
             put(f, ZuiName("\", \"")) && put(f, ZuiLex::unprocessString(saved[i]->value)) &&
             put(f, ZuiName(i + 1 < n ? "\",\n" : "\"\n"));
    ok = ok && put(f, ZuiName(");\n"));
    return ok ? 0 : -1;
}

int ZuiRegistry::serialize(const char* path, unsigned mask) {
    ZuiFile f;
    // Earlier calls in the file stay; when it is run, a later SetKey replaces the values of the
    // same keys, so the newest save wins.
    if (f.open(path, "a") != 0) return -1;
    int r = serialize(&f, mask);
    if (f.close() != 0) r = -1;
    return r;
}

int ZuiRegistry::serialize(ZuiName& text, unsigned mask) {
    ZuiMemoryFile f;
    // Nothing selected counts as a failure here, whereas the file forms answer 0 for it.
    if (serialize(&f, mask) != 0 || f.text().empty()) return -1;
    text += ZuiName::getString(f.text().data(), unsigned(f.text().size()));
    return 0;
}

void ZuiRegistry::flush() {
    for (Entry*& head : buckets) {
        while (Entry* e = head) {
            head = e->next;
            delete e;
        }
    }
}

int ZuiRegistry::restore(const ZuiName& key, ZuiPlug* plug) {
    ZuiName value = getKey(key, nullptr);
    if (value.isNull() || !plug) return -1;
    // The plug reads the text by its own rules: in a numeric plug "3" becomes an expression, and
    // so does ":a" in a string plug.
    plug->set(value);
    return 0;
}

int ZuiRegistry::restore(const ZuiName& key, int* out) {
    ZuiName value = getKey(key, nullptr);
    int v;
    // Text after the number is ignored: "12abc" reads as 12.
    if (value.isNull() || !out || sscanf(value.text(), "%d", &v) != 1) return -1;
    *out = v;
    return 0;
}

extern "C" void SetKey(int count, ...) {
    va_list args;
    va_start(args, count);
    for (int i = 0; i + 1 < count; i += 2) {
        // Both texts are taken before the key is tested, so a null key drops its own pair and the
        // next stays aligned.
        const char* key = va_arg(args, const char*);
        const char* value = va_arg(args, const char*);
        if (key) ZuiRegistry::setKey(ZuiName(key), ZuiName(value ? value : ""), 1);
    }
    va_end(args);
}

extern "C" const char* GetKey(const char* key) {
    if (!key) return "";
    return ZuiRegistry::getKey(ZuiName(key), nullptr).text();
}
