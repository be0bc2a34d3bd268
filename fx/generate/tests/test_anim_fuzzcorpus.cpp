// Replays the inputs that the keyframe store's fuzz targets keep (fuzz-corpus-animbin/ and
// fuzz-corpus-animtext/): forms as the store writes them and hostile ones named after their
// fault. The good ones load and survive a round trip of both forms; the bad ones are refused
// with the corrupted-data message; none crashes, reads out of bounds or leaks.
#include "anim_fuzz_one.h"
#include "capture.h"
#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void replayAnimCorpus(const char* folder, int (*fuzz)(const uint8_t*, size_t)) {
    const int n = zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + folder).c_str(),
                                 [&](const std::string& bytes, const std::string& name) {
        SCOPED_TRACE(name);
        MessageCapture m;
        const int r = fuzz(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const bool good = name.compare(0, 5, "good-") == 0;
        EXPECT_EQ(r, good ? 1 : 0);
        EXPECT_EQ(m.text(), good ? "" : "error: problem loading anim - corrupted input data\n");
    });
    EXPECT_GE(n, 10);
}

} // namespace

TEST(AnimFuzzCorpus, BinaryFormsLoadOrAreRefused) {
    replayAnimCorpus("/fuzz-corpus-animbin", animfuzz::fuzzBinary);
}

TEST(AnimFuzzCorpus, TextFormsLoadOrAreRefused) {
    replayAnimCorpus("/fuzz-corpus-animtext", animfuzz::fuzzText);
}
