// Replays the inputs that the converter readers' fuzz targets keep (fuzz-corpus-<name>/):
// the files they were seeded with, hostile files named after their fault, and every input
// that once failed. Each must end in an image or a failed conversion; under the sanitizer
// build, without an out-of-bounds access or a leak.
#include "convert_kit.h"
#include "converter_fuzz_one.h"
#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReaderCorpus {
    const char* corpus; // fuzz-corpus-<corpus>
    const char* reader;
    int atLeast;           // inputs kept
    const char* seeds = nullptr; // a fixture folder the fuzz target is seeded with too
};

class ConverterFuzzCorpus : public ::testing::TestWithParam<ReaderCorpus> {};

TEST_P(ConverterFuzzCorpus, KeptInputsConvertWithoutFault) {
    const ReaderCorpus& c = GetParam();
    ASSERT_TRUE(zuxtkit::loadConverters());
    auto replay = [&c](const std::string& folder) {
        return zuReplayCorpus(folder.c_str(), [&c](const std::string& bytes, const std::string& name) {
            SCOPED_TRACE(name);
            zuxtfuzz::fuzzReader(c.reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        });
    };
    EXPECT_GE(replay(std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-" + c.corpus), c.atLeast);
    if (c.seeds) {
        EXPECT_GT(replay(zuTestSourcePath(c.seeds)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ConverterFuzzCorpus,
                         ::testing::Values(ReaderCorpus{"zuic", "ZUIC Reader", 9},
                                           ReaderCorpus{"tif", "TIFF Reader", 6, "fx/formats/tiff/tests/images"},
                                           ReaderCorpus{"jpg", "JPG Reader", 4, "fx/formats/jpeg/tests/images"},
                                           ReaderCorpus{"png", "PNG Reader", 6, "formats/tests/images"}),
                         [](const ::testing::TestParamInfo<ReaderCorpus>& i) {
                             return std::string(i.param.corpus);
                         });

} // namespace
