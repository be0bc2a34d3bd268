// One run of the media database's reader over arbitrary bytes, shared by its fuzz target and
// by the unit test that replays the kept inputs. The bytes become the database file of a
// scratch media root; the database reads it (trimming to 4 entries, so that trimming runs
// on what was read), is written, and is read again: the second reading must give the same
// keys, files and times in the same order. Any input must end so, never in a crash, an
// out-of-bounds access, a leak, or a file deleted outside the scratch directory.
#pragma once

#include "ZuiGlobals.h"
#include "ZuiMediaDB.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

struct MediaDBFuzzEntry {
    ZuiName key;
    std::string file;
    long time;
    bool operator==(const MediaDBFuzzEntry& o) const {
        return key == o.key && file == o.file && time == o.time;
    }
};

inline std::vector<MediaDBFuzzEntry> mediaDBFuzzEntries(const ZuiMediaDB* db) {
    std::vector<MediaDBFuzzEntry> out;
    for (const ZuiMediaDBEntry* e : db->getEntries())
        out.push_back({e->getKey(), e->getFileName(), e->getTime()});
    return out;
}

// The scratch media root of the process, made once (directories are slow to make and
// remove on a busy disk) and removed at exit.
inline const std::string& mediaDBFuzzRoot() {
    static struct Root {
        std::string path;
        Root() {
            const char* tmp = getenv("TMPDIR");
            path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zumediadbXXXXXX";
            if (!mkdtemp(&path[0])) path.clear();
        }
        ~Root() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } root;
    return root.path;
}

// 0 when the database read back what it wrote; 1 when it did not; -1 when the scratch files
// could not be made.
inline int mediaDBFuzzOne(const uint8_t* data, size_t size) {
    const std::string& root = mediaDBFuzzRoot();
    if (root.empty()) return -1;
    // The database directory holds the bytes as its file and nothing else.
    const std::string dir = root + "/ZUDBCache";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename() != "ZU_MediaDB.txt") std::filesystem::remove_all(e.path(), ec);
    FILE* f = nullptr;
    if (ZuiSys::mkpath(dir.c_str(), 1) != 0 ||
        !(f = fopen((dir + "/ZU_MediaDB.txt").c_str(), "wb")))
        return -1;
    const bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return -1;

    ZuiSys::pushErrorFile(nullptr);
    ZuiPlug* media = ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1);
    ZuiPlug* most = ZuiGlobals::ref(ZuiName("sys.mediaDBMaxEntries"), ZuiPlug::IntType, 1);
    const ZuiName oldMedia = media->asString();
    const int oldMost = most->asInt();
    media->set(root.c_str());
    most->set(4);
    ZuiMediaDB* db = ZuiMediaDB::getReference();
    // What read nothing writes nothing worth reading back (and a write is flushed to the
    // disk, which the fuzzer would wait for).
    int result = 0;
    if (db->getEntries().getCount() > 0) {
        db->markDirty();
        const bool saved = db->serialize(nullptr, nullptr) == 0;
        const std::vector<MediaDBFuzzEntry> before = mediaDBFuzzEntries(db);
        ZuiMediaDB::releaseReference(&db);
        most->set(0);
        db = ZuiMediaDB::getReference();
        result = saved && !db->loadFailed() && mediaDBFuzzEntries(db) == before ? 0 : 1;
    }
    ZuiMediaDB::releaseReference(&db);
    media->set(oldMedia);
    most->set(oldMost);
    ZuiSys::popErrorFile();
    return result;
}
