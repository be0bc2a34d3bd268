// The media database with 10000 entries: writing its file (the table of key names built,
// the text written to a temporary, flushed to disk and renamed over the file) and reading
// it back (at start-up), in milliseconds. The keys are identity texts of the kind the video
// code keeps: 10000 operators over 100 shared plate names. Beside them, the floor of each:
// the same bytes written with the C library's fwrite, flushed and renamed, and their lines
// read with fgets. The figures are medians over the rounds.
//
// Usage: bench_mediadb [rounds] (default 9).
#include "ZuiGlobals.h"
#include "ZuiMediaDB.h"
#include "bench_clock.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int entries = 10000;
    const char* tmp = getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mediadbXXXXXX";
    if (!mkdtemp(&root[0])) return 1;
    ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1)->set(root.c_str());
    ZuiGlobals::ref(ZuiName("sys.mediaDBMaxEntries"), ZuiPlug::IntType, 1)->set(2 * entries);

    ZuiMediaDB* db = ZuiMediaDB::getReference();
    std::vector<ZuiName> plates;
    for (int p = 0; p < 100; p++)
        plates.push_back(
            ZuiName::sprintf("FileIn(\"/plates/shot%03d/plate.#.dpx\",%d)", p, p).compress());
    for (int i = 0; i < entries; i++) {
        const ZuiName key =
            ZuiName::sprintf("Blur(%s,%d.5,%d)", plates[size_t(i % 100)].text(), i % 7, i)
                .compress();
        db->addEntry(new ZuiMediaDBEntry(key, db->generateNewFileName(key), 1700000000L + i));
    }
    const std::string file = db->getFile();

    std::vector<double> save, load, writeFloor, readFloor;
    size_t bytes = 0;
    unsigned loaded = 0;
    for (int r = 0; r < rounds; r++) {
        db->markDirty();
        double t0 = now();
        if (db->serialize(nullptr, nullptr) != 0) return 1;
        save.push_back(now() - t0);

        ZuiMediaDB::releaseReference(&db);
        t0 = now();
        db = ZuiMediaDB::getReference();
        load.push_back(now() - t0);
        loaded = db->getEntries().getCount();

        // The floors, on the same bytes.
        std::vector<char> text;
        {
            FILE* f = fopen(file.c_str(), "rb");
            if (!f) return 1;
            char chunk[65536];
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
                text.insert(text.end(), chunk, chunk + n);
            fclose(f);
        }
        bytes = text.size();
        const std::string copy = file + ".floor";
        t0 = now();
        FILE* f = fopen((copy + ".tmp").c_str(), "wb");
        if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
        fflush(f);
        fsync(fileno(f));
        fclose(f);
        rename((copy + ".tmp").c_str(), copy.c_str());
        writeFloor.push_back(now() - t0);

        t0 = now();
        f = fopen(copy.c_str(), "r");
        char line[16384];
        while (f && fgets(line, sizeof line, f)) {
        }
        if (f) fclose(f);
        readFloor.push_back(now() - t0);
    }
    ZuiMediaDB::releaseReference(&db);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);

    std::printf("Media database of %d entries (%u read back, %zu bytes), median of %d rounds\n",
                entries, loaded, bytes, rounds);
    std::printf("  save (serialize, flushed, renamed):  %8.2f ms\n", median(save));
    std::printf("  fwrite of its bytes, flushed:        %8.2f ms\n", median(writeFloor));
    std::printf("  load (reading at start-up):          %8.2f ms\n", median(load));
    std::printf("  fgets of its lines:                  %8.2f ms\n", median(readFloor));
    return 0;
}
