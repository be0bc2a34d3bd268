// The frame index of a Commit directory: reading it back with every count checked, and
// writing it under a temporary name so that a failed write leaves the previous index whole.
#include "ZuiPCDB.h"

#include "ZuiFile.h"
#include "ZuiMemoryFile.h"
#include "ZuiTempName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void put32(std::string& out, int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4); // the machine's byte order, as the format says
    out.append(b, 4);
}

// With n = 0 nothing is read and the result is true. A short read returns false with the array
// already resized; read() then empties the record again.
bool readArray(ZuiFile& f, ZuiIArray<int32_t>& a, unsigned n) {
    a.resize(n);
    return n == 0 || f.read(a.data(), size_t(n) * 4) == size_t(n) * 4;
}

} // namespace

// The paths and the dirty mark stay as they are: read() calls this first and still needs
// indexPath.
void ZuiPCDB::reset() {
    names.clear();
    start = 0;
    entries.clear();
    present.clear();
}

ZuiPCDB::ReadResult ZuiPCDB::read() {
    reset();
    ZuiFile f;
    if (f.open(indexPath.text(), "r") != 0) return Missing;
    ReadResult result = Corrupt;
    int32_t head[2];
    if (names.load(f, true) > 0 && f.read(head, sizeof head) == sizeof head) {
        // The two arrays must fill the rest of the file exactly.
        const long at = f.tell();
        long end = -1;
        if (at >= 0 && f.seek(0, SEEK_END) == 0) end = f.tell();
        const int32_t n = head[1];
        // The size is compared before either array is resized, so a damaged count cannot ask for a
        // huge allocation. With n = 3 exactly 24 bytes must remain, 12 for each array; the product
        // is taken in 64 bits so that it cannot wrap.
        if (end >= at && f.seek(at, SEEK_SET) == 0 && n >= 0 &&
            uint64_t(end - at) == uint64_t(n) * 8 && readArray(f, entries, unsigned(n)) &&
            readArray(f, present, unsigned(n))) {
            result = Loaded;
            const int size = names.getSize();
            for (int i = 0; i < n && result == Loaded; i++)
                if (entries[unsigned(i)] < -1 || entries[unsigned(i)] >= size ||
                    (present[unsigned(i)] != 0 && present[unsigned(i)] != 1))
                    result = Corrupt;
            start = head[0];
        }
    }
    f.close();
    if (result != Loaded) reset();
    return result;
}

void ZuiPCDB::grow(int n) {
    for (int i = getCount(); i < n; i++) {
        entries.append(-1);
        present.append(0);
    }
}

int ZuiPCDB::countPresent(int n) const {
    int count = 0;
    for (int i = 0; i < n && i < getCount(); i++) count += present[unsigned(i)] ? 1 : 0;
    return count;
}

void ZuiPCDB::clearPresent() {
    for (int32_t& p : present) p = 0;
}

// Two passes, because the names must all be copied out before the database is cleared. Entries 5,
// -1, 2 first become 0, -1, 1, positions in `kept`, and then whatever positions addName returns.
void ZuiPCDB::compact() {
    ZuiArray<ZuiName> kept;
    for (int32_t& e : entries) {
        if (e < 0) continue;
        kept.append(names.getName(e));
        e = int32_t(kept.getCount()) - 1;
    }
    names.clear();
    for (int32_t& e : entries)
        if (e >= 0) e = names.addName(kept[unsigned(e)]);
}

int ZuiPCDB::write(std::string& reason) {
    compact();
    ZuiMemoryFile text;
    if (names.save(text) < 0) {
        reason = "the name database is too large";
        return -1;
    }
    std::string bytes = text.text();
    const unsigned n = entries.getCount();
    // Eight bytes for start and n, then two 4-byte values per frame: 100 frames add 808 bytes.
    bytes.reserve(bytes.size() + 8 + size_t(n) * 8);
    put32(bytes, start);
    put32(bytes, int32_t(n));
    for (int32_t e : entries) put32(bytes, e);
    for (int32_t p : present) put32(bytes, p);

    ZuiTempName t;
    if (t.begin(indexPath.text()) != 0) {
        reason = t.reason();
        return -1;
    }
    // commit() runs only after a complete write. The reason is fetched before discard() gives up
    // the temporary file.
    if (t.write(bytes.data(), bytes.size()) != 0 || t.commit() != 0) {
        reason = t.reason();
        t.discard();
        return -1;
    }
    return 0;
}
