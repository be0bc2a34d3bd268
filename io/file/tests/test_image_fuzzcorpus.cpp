// Replays the inputs that the native image stream's fuzz target kept (fuzz-corpus/): each
// must read to a result or an error, under the sanitizer build without a finding.
#include "fuzz_replay.h"
#include "il_fuzz_one.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(ImageFuzzCorpus, EveryKeptInputReads) {
    int n = zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus").c_str(), [](const std::string& bytes,
                                                                 const std::string& name) {
        SCOPED_TRACE(name);
        ilFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    });
    EXPECT_GT(n, 0);
}
