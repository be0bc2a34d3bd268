// One run of the Commit index reader over arbitrary bytes, shared by the fuzz target and by
// the unit test that replays its kept inputs: the bytes become an index file, which is read;
// a record that loads is fitted to a range, compacted, written back and read again, and must
// come back the same. Any input must end in a loaded or refused record, never in a crash, an
// out-of-bounds access or a leak.
#pragma once

#include "ZuiPCDB.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pcdbfuzz {

// A scratch directory of the process, made once and removed at exit.
struct Scratch {
    Scratch() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zupcdbfuzzXXXXXX";
        if (mkdtemp(&pattern[0])) path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
inline const std::string& scratch() {
    static const Scratch dir;
    return dir.path;
}

inline void fuzzOne(const uint8_t* data, size_t size) {
    const std::string path = scratch() + "/index.pcdb";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ZuiPCDB record;
    record.indexPath = ZuiName(path.c_str());
    if (record.read() != ZuiPCDB::Loaded) return;
    const int n = record.getCount();
    record.grow(n + 3);
    const int present = record.countPresent(n + 3);
    std::string reason;
    if (record.write(reason) != 0) abort();
    ZuiPCDB again;
    again.indexPath = record.indexPath;
    if (again.read() != ZuiPCDB::Loaded || again.getCount() != n + 3 ||
        again.start != record.start || again.countPresent(n + 3) != present)
        abort();
    for (int i = 0; i < n + 3; i++)
        if (again.entries[unsigned(i)] != record.entries[unsigned(i)] ||
            again.names.getName(again.entries[unsigned(i)]) !=
                record.names.getName(record.entries[unsigned(i)]))
            abort();
}

} // namespace pcdbfuzz
