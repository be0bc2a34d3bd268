// The base-name counters of default node names, and the name database with its file form.
#include "ZuiNameDB.h"

#include <cstdint>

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
