// Name databases and base-name counters.
//
// A ZuiNameDB keeps a list of atoms and saves and loads them. An atom stands for an interned
// text by its position in this process's name table, which means nothing in another process;
// the database therefore stores each referenced text once and rewrites every atom nested in
// a stored text into the number of the entry holding the nested text. A whole tree of
// identity texts (an image's identity holding its inputs' identities) thus survives a trip
// through a file. The operator that keeps rendered frames on disk keeps its frame index so.
//
// The base-name counters number the default names of new nodes (Blur1, Blur2, ...): one
// process-wide table of 127 buckets, emptied as a whole whenever a node's name entry goes.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

#include <cstddef>
#include <cstdint>

// One counter of the base-name table. The table is used by the thread that edits the node
// graph only and takes no lock.
class ZuiBaseNameEntry {
public:
    static const unsigned nBucket = 127;

    // A counter at 0 for the name, linked at the head of the given bucket (the caller
    // computes it with bucketOf); the table's count grows by one. Entries are only ever
    // deleted all together, by clearTable.
    ZuiBaseNameEntry(const ZuiName& name, unsigned bucket);
    ZuiBaseNameEntry(const ZuiBaseNameEntry&) = delete;
    ZuiBaseNameEntry& operator=(const ZuiBaseNameEntry&) = delete;

    // The bucket of a name: its handle value shifted right by 3, modulo 127.
    static unsigned bucketOf(const ZuiName& name);
    // The entry of a name, or null.
    static ZuiBaseNameEntry* find(const ZuiName& name);
    // The entry of a name, made when missing.
    static ZuiBaseNameEntry* get(const ZuiName& name);
    // Deletes every entry when there are any; the count becomes 0.
    static void clearTable();
    // The number of entries in the table.
    static unsigned count();

    const ZuiName& getName() const { return m_name; }
    int getCounter() const { return m_counter; }
    // Raises the counter by one and answers the new value.
    int nextCounter() { return ++m_counter; }
    ZuiBaseNameEntry* getNext() const { return m_next; }

private:
    ~ZuiBaseNameEntry() = default;

    ZuiBaseNameEntry* m_next;
    ZuiName m_name;
    int m_counter;
};
