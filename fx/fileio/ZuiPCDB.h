// The frame index of one Commit directory, in memory and in its file "index.pcdb".
//
// A Commit node keeps the frames of a time range as raw files named by their index in the
// range; the index records, per frame, which image was stored there (an entry of the name
// database, whose texts survive between processes) and whether the frame counts as stored.
// The file holds, in the machine's byte order (32-bit little-endian integers here):
//
//   the name database as ZuiNameDB::save writes it
//   int32 start      the first frame of the range the flags belong to
//   int32 n          the number of frames
//   n x int32        entries: the database position of each frame's identity, -1 for none
//   n x int32        presence flags, 0 or 1
//
// The file is outside input: read() checks every count and entry against what the file and
// the database hold, and a file that does not add up is refused as a whole.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"
#include "ZuiNameDB.h"

#include <cstdint>
#include <string>

class ZuiPCDB {
public:
    // What read() found.
    enum ReadResult { Loaded, Missing, Corrupt };

    ZuiPCDB() = default;
    ZuiPCDB(const ZuiPCDB&) = delete;
    ZuiPCDB& operator=(const ZuiPCDB&) = delete;

    // Replaces the record with the contents of indexPath. Missing: no such file (or one that
    // cannot be opened); Corrupt: a file that does not add up, or was written by another
    // version of the database. The record is empty in both cases.
    ReadResult read();
    // Writes indexPath: first under a temporary name beside it, renamed over it when complete.
    // 0, or -1 with the system's text of the failure in `reason`.
    int write(std::string& reason);

    // The number of frames the arrays hold.
    int getCount() const { return int(entries.getCount()); }
    // Grows both arrays to n frames (entries -1, flags 0); never shrinks.
    void grow(int n);
    // The number of set flags among the first n frames.
    int countPresent(int n) const;
    // Clears every presence flag.
    void clearPresent();
    // Rewrites the database so that it holds the names that entries refer to, once per
    // stored frame in frame order, each entry taking its new position.
    void compact();

    ZuiName path;      // the cache path (local form) the record belongs to
    ZuiName directory; // the directory of the pixel-unit scale
    ZuiName indexPath; // directory + "/index.pcdb"
    ZuiNameDB names;
    int start = 0;
    int dirty = 0;
    ZuiIArray<int32_t> entries;
    ZuiIArray<int32_t> present;

private:
    void reset();
};
