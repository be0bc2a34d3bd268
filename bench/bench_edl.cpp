// The EDL parser on a file of 10000 events (cuts on 200 reels, every tenth event a two-line
// dissolve with clip names, every seventh an M2 vari-speed note, audio notes), and the
// capture list built from it with and without merging, in milliseconds; beside them the
// time to read the same file's lines with the C library's fgets, the floor of any parser.
// The figures are medians over the rounds.
//
// Usage: bench_edl [rounds] (default 9).
#include "ZuiEdl.h"
#include "ZuiEdlCapList.h"
#include "bench_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts at 25 frames a second, so 1500 frames make a minute and 90000 an hour: frame 90030 gives
// 01:00:01:05. The hours are not wrapped at 24.
std::string timecode(long frame) {
    char buf[32];
    snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld:%02ld", frame / 90000, frame / 1500 % 60,
             frame / 25 % 60, frame % 25);
    return buf;
}

// Builds the list from the event number alone, so each run parses identical text.
std::string edlText(int events) {
    std::string t = "TITLE: BENCH SHOW\nFCM: NON-DROP FRAME\n";
    // Record time starts at one hour and each event begins where the previous one ended. At 25 to
    // 124 frames an event, 10000 events end near 09:16:40:00, within two-digit hours.
    long rec = 90000;
    char line[256];
    for (int e = 1; e <= events; e++) {
        // 37 shares no factor with 200, so any 200 consecutive events visit each reel once. Source
        // start and length also repeat within 200 events, so a reel is given the same source range
        // each time: events 1 and 201 both take 26 frames from frame 93000 of reel 37.
        const int reel = (e * 37) % 200;
        const long src = 90000 + long(e % 50) * 3000;
        const int len = 25 + e % 100;
        const bool dissolve = e % 10 == 0;
        // A dissolve is two lines under one event number: first a cut of zero length, with equal
        // in and out times, then the line carrying the transition and the real range.
        if (dissolve) {
            snprintf(line, sizeof line, "%06d  R%03d     V     C        %s %s %s %s\n", e, reel,
                     timecode(src).c_str(), timecode(src).c_str(), timecode(rec).c_str(),
                     timecode(rec).c_str());
            t += line;
        }
        snprintf(line, sizeof line, "%06d  R%03d     AA/V  %s %s %s %s %s\n", e, reel,
                 dissolve ? "D    030" : "C       ", timecode(src).c_str(),
                 timecode(src + len).c_str(), timecode(rec).c_str(),
                 timecode(rec + len).c_str());
        t += line;
        if (dissolve) t += "* FROM CLIP NAME:  outgoing\n* TO CLIP NAME:  incoming\n";
        if (e % 7 == 0) {
            snprintf(line, sizeof line, "M2   R%03d       050.0                %s\n", reel,
                     timecode(src).c_str());
            t += line;
        }
        if (e % 13 == 0) t += "AUD  3 4\n";
        rec += len;
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    // A count that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // sample.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int events = 10000;
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_edlXXXXXX";
    // mkstemp replaces the six X characters in place, so path holds the real name only after this
    // call.
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return 1;
    const std::string text = edlText(events);
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) return 1;
    close(fd);

    std::vector<double> lines, parse, merged, apart;
    unsigned parsed = 0, reelsMerged = 0, elementsMerged = 0, elementsApart = 0;
    for (int r = 0; r < rounds; r++) {
        double t0 = now();
        FILE* f = fopen(path.c_str(), "r");
        char buf[256];
        // Every generated line is shorter than the buffer, so one call reads one line.
        while (f && fgets(buf, sizeof buf, f)) {
        }
        if (f) fclose(f);
        lines.push_back(now() - t0);

        t0 = now();
        // A fresh object each round makes every parse start empty; both capture lists below are
        // then built from it.
        ZuiEdl edl;
        edl.parseFile(ZuiName(path.c_str()));
        parse.push_back(now() - t0);
        parsed = edl.getEvents().getCount();

        t0 = now();
        {
            // The inner block destroys the list before the clock is read, so its teardown is timed
            // along with the build and the count.
            ZuiEdlCapList list;
            list.processEdl(edl, true, 12);
            reelsMerged = unsigned(list.getNumReels());
            // Reset each round, so the printed count is that of one round, not a sum.
            elementsMerged = 0;
            for (const ZuiEdlCapReel* reel : list.getReels())
                elementsMerged += reel->getElements().getCount();
        }
        merged.push_back(now() - t0);

        t0 = now();
        {
            ZuiEdlCapList list;
            list.processEdl(edl, false, 12);
            elementsApart = 0;
            for (const ZuiEdlCapReel* reel : list.getReels())
                elementsApart += reel->getElements().getCount();
        }
        apart.push_back(now() - t0);
    }
    unlink(path.c_str());

    std::printf("EDL of %d events (%u event lines, %zu bytes), median of %d rounds\n", events,
                parsed, text.size(), rounds);
    std::printf("  fgets of its lines:               %8.2f ms\n", median(lines));
    std::printf("  parseFile:                        %8.2f ms\n", median(parse));
    std::printf("  capture list, merged (tol. 12):   %8.2f ms  (%u reels, %u elements)\n",
                median(merged), reelsMerged, elementsMerged);
    std::printf("  capture list, apart:              %8.2f ms  (%u elements)\n", median(apart),
                elementsApart);
    return 0;
}
