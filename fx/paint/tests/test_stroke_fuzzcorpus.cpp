// Replays the inputs the stroke decoder's fuzz target keeps (fuzz-corpus-stroke/): strokes as
// the paint node writes them and hostile ones named after their fault. The good ones decode
// and survive a second round; the bad ones are refused with a message; none crashes, reads
// out of bounds or leaks.
#include "capture.h"
#include "fuzz_replay.h"
#include "stroke_fuzz_one.h"

#include <gtest/gtest.h>

TEST(StrokeFuzzCorpus, GoodStrokesDecodeAndBadOnesAreRefused) {
    const int n = zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-stroke").c_str(),
                                 [](const std::string& bytes, const std::string& name) {
        SCOPED_TRACE(name);
        MessageCapture m;
        const bool decoded =
            strokefuzz::fuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const bool good = name.compare(0, 5, "good-") == 0;
        EXPECT_EQ(decoded, good);
        if (!good) {
            EXPECT_NE(m.text(), "");
        }
    });
    EXPECT_GE(n, 8);
}
