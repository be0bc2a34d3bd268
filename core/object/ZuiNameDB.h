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

class ZuiFile;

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
    // Sets the counter, so that the next value is c + 1.
    void startAfter(int c) { m_counter = c; }
    ZuiBaseNameEntry* getNext() const { return m_next; }

private:
    ~ZuiBaseNameEntry() = default;

    ZuiBaseNameEntry* m_next;
    ZuiName m_name;
    int m_counter;
};

class ZuiNameDB {
public:
    // File format constants.
    static const uint32_t version = 0x10001;
    static const unsigned nBucket = 255;

    ZuiNameDB();
    ~ZuiNameDB();
    ZuiNameDB(const ZuiNameDB&) = delete;
    ZuiNameDB& operator=(const ZuiNameDB&) = delete;

    // Deletes every entry; the list is emptied.
    void clear();
    // Appends an atom to the list and answers its position there. A name that is not an
    // atom, or an atom (or a nested one) that refers to no text in a well-formed way, is
    // refused with a message: -1.
    int addName(const ZuiName& atom);
    // The entry number of an atom, its entry (and those of its nested atoms, first) made when
    // missing; -1 when the atom or a nested one refers to no text.
    int addString(const ZuiName& atom);
    // The atom at list position i; the null name for a position outside the list.
    ZuiName getName(int i) const;
    // The number of list positions.
    int getSize() const { return int(m_list.getCount()); }
    // The number of entries (distinct texts).
    int getEntryCount() const { return int(m_entries.getCount()); }

    // Writes the whole database with one write of the file. Answers the bytes written, or -1
    // when the write fell short or the database is too large for the format.
    int save(ZuiFile& f);
    // Replaces the contents with what the file holds. Answers -1 on failure (the database is
    // then empty); 0 for a file of another version or atom size, or with no payload (nothing
    // loaded, no message); otherwise the payload size plus 8. With quiet set a bad header or
    // entry prints nothing, for callers that report a bad file in their own words.
    int load(ZuiFile& f, bool quiet = false);

private:
    struct Entry;
    Entry* findEntry(const ZuiName& atom) const;
    int addStringAt(const ZuiName& atom, const ZuiName& within);
    void link(Entry* e);

    ZuiPArray<Entry> m_entries;
    ZuiPArray<Entry> m_buckets;
    ZuiIArray<uint32_t> m_list;
};
