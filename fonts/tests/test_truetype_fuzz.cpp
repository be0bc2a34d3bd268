// The TrueType fuzz target's kept inputs, replayed: each reads, loads and draws without a
// fault (the sanitizer build checks the reads).
#include "fuzz_replay.h"
#include "truetype_fuzz_one.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrueTypeFuzzCorpus, KeptInputsReplay) {
    const std::string folder = std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-truetype";
    int loaded = 0;
    const int n = zuReplayCorpus(folder.c_str(), [&](const std::string& bytes, const std::string&) {
        zuFuzzTrueType(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ZuiTrueTypeFile f(bytes.data(), bytes.size());
        ZuiFont font;
        loaded += ZuiTrueTypeLoader::build(&font, f) == 0;
        // Every prefix of the file is a truncated font: refused or read within its bytes.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
            zuFuzzTrueType(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
    });
    EXPECT_GE(n, 4);
    EXPECT_GE(loaded, 3);
}

} // namespace
