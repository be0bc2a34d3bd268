// One run of the EDL parser over arbitrary bytes, shared by its fuzz target and by the unit
// test that replays the kept inputs. The bytes are written as a file and parsed; the events
// then go into capture lists with and without merging (the first byte chooses the
// tolerance), and the EDL and the lists are dumped with the messages sent nowhere. Any input
// must end in a parse result, never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "ZuiEdl.h"
#include "ZuiEdlCapList.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The parse result of the bytes: 0 read, 3 not text; -1 when the file could not be written.
inline int edlFuzzOne(const uint8_t* data, size_t size) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zuedlXXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    ZuiSys::pushErrorFile(nullptr);
    int result;
    {
        ZuiEdl edl;
        result = edl.parseFile(ZuiName(path.c_str()));
        const int tolerance = size ? data[0] % 32 : 0;
        ZuiEdlCapList merged, apart;
        merged.processEdl(edl, true, tolerance);
        apart.processEdl(edl, false, tolerance);
        edl.dump();
        merged.dump();
        apart.dump();
    }
    ZuiSys::popErrorFile();
    unlink(path.c_str());
    return done == size ? result : -1;
}
