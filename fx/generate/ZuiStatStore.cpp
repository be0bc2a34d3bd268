// The statistics store of Stat (ZuiStat.h): one per process, at most 5000 results, the least
// recently used forgotten first. A chained table of 277 buckets finds a record by its
// identity (interned names compare by handle); a doubly linked list orders the records from
// the newest (the list's head) to the oldest (its tail). The spin lock guards the table, the list,
// the count and the change counter, and is held only for that bookkeeping: a statistic is
// computed between the look-up step and the store step without it.
#include "ZuiStat.h"

ZuiLockWord ZuiStat::cacheLock{0};
ZuiHashTable<ZuiStat::StatData*>* ZuiStat::cacheTable = nullptr;
ZuiStat::RecencyList ZuiStat::cacheList;
int ZuiStat::cacheSize = 0;
uint64_t ZuiStat::cacheSync = 0;
uint64_t ZuiStat::cacheSearches = 0;

void ZuiStat::RecencyList::insert(StatData* d) {
    d->newer = nullptr;
    d->older = head;
    if (head)
        head->newer = d;
    else
        tail = d;
    head = d;
}

void ZuiStat::RecencyList::remove(StatData* d) {
    if (d->older)
        d->older->newer = d->newer;
    else
        tail = d->newer;
    if (d->newer)
        d->newer->older = d->older;
    else
        head = d->older;
}

ZuiStat::StatData* ZuiStat::find(const ZuiName& id) {
    cacheSearches++;
    StatData** found = cacheTable ? cacheTable->lookup(id) : nullptr;
    return found ? *found : nullptr;
}

bool ZuiStat::lookUp(const ZuiName& id, ZuiBPixel& pixel, uint64_t& sync) {
    ZuiLockGuard guard(cacheLock);
    sync = cacheSync;
    StatData* d = find(id);
    if (!d) return false;
    cacheList.remove(d);
    cacheList.insert(d);
    pixel = d->pixel;
    return true;
}

bool ZuiStat::store(StatData* d, uint64_t sync) {
    ZuiLock::acquire(cacheLock);
    if (!cacheTable) cacheTable = new ZuiHashTable<StatData*>(277);
    // Stored or evicted since the look-up: another evaluation may have filed the identity.
    if (cacheSync != sync && find(d->dataId)) {
        ZuiLock::release(cacheLock);
        delete d;
        return false;
    }
    cacheTable->set(d->dataId, d);
    cacheList.insert(d);
    cacheSync++;
    cacheSize++;
    if (cacheSize > storeLimit) {
        StatData* old = cacheList.tail;
        cacheTable->remove(old->dataId);
        cacheList.remove(old);
        cacheSync++;
        cacheSize--;
        ZuiLock::release(cacheLock);
        delete old;
        return true;
    }
    ZuiLock::release(cacheLock);
    return true;
}

const ZuiStat::StatData* ZuiStat::newest() {
    ZuiLockGuard guard(cacheLock);
    return cacheList.head;
}

const ZuiStat::StatData* ZuiStat::oldest() {
    ZuiLockGuard guard(cacheLock);
    return cacheList.tail;
}

int ZuiStat::storeSize() {
    ZuiLockGuard guard(cacheLock);
    return cacheSize;
}

uint64_t ZuiStat::storeChanges() {
    ZuiLockGuard guard(cacheLock);
    return cacheSync;
}

int ZuiStat::storeEntries(const ZuiName& id) {
    ZuiLockGuard guard(cacheLock);
    if (!cacheTable) return 0;
    int n = 0;
    for (auto* e = cacheTable->getBucket(cacheTable->bucketOf(id)); e; e = e->next)
        if (e->key == id) n++;
    return n;
}

uint64_t ZuiStat::storeSearches() {
    ZuiLockGuard guard(cacheLock);
    return cacheSearches;
}
