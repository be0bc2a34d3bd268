// A chained hash table keyed by interned names: fixed bucket count, entries allocated one by
// one and linked in at the head of their bucket, and a change count that grows with every
// set and every clear.
#pragma once

#include "ZuiName.h"

#include <cstdint>

template <class T> class ZuiHashTable {
public:
    struct Entry {
        ZuiName key;
        T value;
        Entry* next;
    };

    explicit ZuiHashTable(unsigned nBucket = 277)
        : m_nBucket(nBucket), m_buckets(new Entry*[nBucket]()), m_changes(0) {}
    virtual ~ZuiHashTable() {
        clear();
        delete[] m_buckets;
    }
    ZuiHashTable(const ZuiHashTable&) = delete;
    ZuiHashTable& operator=(const ZuiHashTable&) = delete;

    unsigned bucketOf(const ZuiName& key) const {
        return ZuiName::hash(key.text(), key.length()) % m_nBucket;
    }

    Entry* find(const ZuiName& key) const {
        for (Entry* e = m_buckets[bucketOf(key)]; e; e = e->next)
            if (e->key == key) return e;
        return nullptr;
    }

    T* lookup(const ZuiName& key) const {
        Entry* e = find(key);
        return e ? &e->value : nullptr;
    }

    void set(const ZuiName& key, const T& value) {
        m_changes++;
        if (Entry* e = find(key)) {
            e->value = value;
            return;
        }
        Entry*& head = m_buckets[bucketOf(key)];
        head = new Entry{key, value, head};
    }

    // Unlinks and deletes one entry; false when the key is absent.
    bool remove(const ZuiName& key) {
        for (Entry** p = &m_buckets[bucketOf(key)]; *p; p = &(*p)->next) {
            if ((*p)->key == key) {
                Entry* e = *p;
                *p = e->next;
                delete e;
                return true;
            }
        }
        return false;
    }

    void clear() {
        for (unsigned i = 0; i < m_nBucket; i++) {
            while (Entry* e = m_buckets[i]) {
                m_buckets[i] = e->next;
                delete e;
            }
        }
        m_changes++;
    }

    unsigned getBucketCount() const { return m_nBucket; }
    Entry* getBucket(unsigned i) const { return m_buckets[i]; }
    Entry** getBuckets() { return m_buckets; }
    uint64_t getChanges() const { return m_changes; }
    unsigned getCount() const {
        unsigned n = 0;
        for (unsigned i = 0; i < m_nBucket; i++)
            for (Entry* e = m_buckets[i]; e; e = e->next) n++;
        return n;
    }

private:
    unsigned m_nBucket;
    Entry** m_buckets;
    uint64_t m_changes;
};
