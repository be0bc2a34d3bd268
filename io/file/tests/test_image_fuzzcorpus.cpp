// Replays the inputs that the native image stream's fuzz target kept (fuzz-corpus/): each
// must read to a result or an error, under the sanitizer build without a finding.
#include "il_fuzz_one.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(ImageFuzzCorpus, EveryKeptInputReads) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(ZU_TEST_SOURCE_DIR "/fuzz-corpus")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().string());
        ilFuzzOne(bytes.data(), bytes.size());
        n++;
    }
    EXPECT_GT(n, 0);
}
