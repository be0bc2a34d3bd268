// Keeps the process's file-type table as a test found it. The table is one for the process,
// which every test of a program shares: the entries a test adds (FLfile::addmagic) would
// change what the tests after it recognise and count. While a MagicEntries lives, entries
// that were not in the table when it was made are the test's own; its destructor deletes
// them, which takes each out of the table.
#pragma once

#include "FLmagic.h"

#include <set>
#include <vector>

class MagicEntries {
public:
    MagicEntries() {
        // The built-in table belongs to the process: it is added once, never again, so it
        // must be there before the entries are taken.
        mtype::builtin();
        for (mtype* t = mtype::head(); t; t = t->next) m_before.insert(t);
    }
    ~MagicEntries() {
        std::vector<mtype*> added;
        for (mtype* t = mtype::head(); t; t = t->next)
            if (!m_before.count(t)) added.push_back(t);
        for (mtype* t : added) delete t;
    }
    MagicEntries(const MagicEntries&) = delete;
    MagicEntries& operator=(const MagicEntries&) = delete;

private:
    std::set<const mtype*> m_before;
};
