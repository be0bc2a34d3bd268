// The kept inputs of the EDL parser's fuzz target, replayed: each must parse (or be found
// to hold a NUL byte) without a crash, an out-of-bounds access or a leak; and texts made at
// random from the pieces of EDL lines.
#include "edl_fuzz_one.h"
#include "fuzz_replay.h"

#include <gtest/gtest.h>

TEST(EdlFuzzReplay, KeptInputs) {
    const int n = zuReplayCorpus(zuTestSourcePath("video/edl/tests/fuzz-corpus-edl"),
                                 [](const std::string& bytes, const std::string& name) {
                                     const int r = edlFuzzOne(
                                         reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size());
                                     EXPECT_TRUE(r == 0 || r == 3) << name << ": " << r;
                                 });
    EXPECT_GT(n, 0);
}

TEST(EdlFuzzReplay, RandomLines) {
    static const char* const pieces[] = {
        "001", "002", "0", "-5", "99999999999", "AX01", "001B", "BL", "V", "AA/V", "A2/V",
        "C", "D", "W012", "K", "030", "01:00:00:00", "01:00:05:00", "99:99:99:99",
        "1:00:00:00", "*", ">>>", "FROM", "TO", "CLIP", "NAME:", "FCM:", "DROP", "NON-DROP",
        "M2", "050.0", "-025.0", "nan", "1e300", "AUD", "3", "9", "\n", "\r", "\r\n", "\t"};
    zuRandomTexts(pieces, 4357, 300, 40, [](const std::string& text) {
        const int r = edlFuzzOne(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(0, r) << text;
    });
}
