// The kept inputs of the media database's fuzz target, replayed: each must be read, written
// and read back the same, without a crash, an out-of-bounds access or a leak; and texts made
// at random from the pieces of its lines.
#include "fuzz_replay.h"
#include "mediadb_fuzz_one.h"

#include <gtest/gtest.h>

// Runs the media database's fuzz check, mediaDBFuzzOne, as ordinary tests and expects 0 for each
// input. One test takes its inputs from files kept in the source tree, the other builds texts from
// pieces of database lines, so that many get past the first keyword and reach deeper rules. Both
// pass a pointer and a length, so zero bytes and missing line ends arrive unchanged.
TEST(MediaDBFuzzReplay, KeptInputs) {
    const int n = zuReplayCorpus(
        zuTestSourcePath("video/hardware/tests/fuzz-corpus-mediadb"),
        [](const std::string& bytes, const std::string& name) {
            EXPECT_EQ(mediaDBFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      0)
                << name;
        });
    // A missing or nearly empty folder would otherwise pass without having checked anything.
    EXPECT_GT(n, 5);
}

TEST(MediaDBFuzzReplay, RandomLines) {
    // Valid keywords and values are mixed with ones that break a rule: another version, a number
    // too large for 64 bits, a reference cut after one digit, a lone quote and single line-end
    // characters.
    static const char* const pieces[] = {"ZUMD:",
                                         "zumd",
                                         "v1.1",
                                         "\"v1.1\"",
                                         "v1.2",
                                         "NUMPERSISTENTRIES:",
                                         "NUMENTRIES:",
                                         "P",
                                         "E",
                                         "E:",
                                         "0",
                                         "1",
                                         "2",
                                         "-1",
                                         "99999999999999999999",
                                         "key",
                                         "\x17"
                                         "00000",
                                         "\x17"
                                         "10000",
                                         "\x17"
                                         "0",
                                         "\"",
                                         "\"/m/a.yuv\"",
                                         "\"../x\"",
                                         "#",
                                         ":",
                                         "\r\n",
                                         "\r",
                                         "\n",
                                         "\t"};
    zuRandomTexts(pieces, 1305, 200, 40, [](const std::string& text) {
        // These texts have no file name, so a failure prints the text itself.
        EXPECT_EQ(mediaDBFuzzOne(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0)
            << text;
    });
}
