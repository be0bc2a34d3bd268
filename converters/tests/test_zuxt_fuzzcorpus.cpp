// Replays the inputs that the converter readers' fuzz targets keep (fuzz-corpus-<name>/):
// the files they were seeded with, hostile files named after their fault, and every input
// that once failed. Each must end in an image or a failed conversion; under the sanitizer
// build, without an out-of-bounds access or a leak.
#include "convert_kit.h"
#include "converter_fuzz_one.h"
#include "fuzz_replay.h"
#include "stderr_capture.h"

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
    StderrCapture quiet; // the readers' and libraries' messages about hostile inputs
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
                                           ReaderCorpus{"tif", "TIFF Reader", 8, "fx/formats/tiff/tests/images"},
                                           ReaderCorpus{"jpg", "JPG Reader", 4, "fx/formats/jpeg/tests/images"},
                                           ReaderCorpus{"png", "PNG Reader", 6, "converters/tests/images"},
                                           ReaderCorpus{"sgiconv", "SGI Reader", 4, "fx/formats/sgi/tests/fuzz-corpus-sgi"},
                                           ReaderCorpus{"cinconv", "CIN Reader", 4, "fx/formats/cineon/tests/fuzz-corpus-cineon"},
                                           ReaderCorpus{"als", "ALIAS Reader", 5},
                                           ReaderCorpus{"alsz", "ALIAS Z Reader", 3},
                                           ReaderCorpus{"yuvframe", "YUV Reader", 5},
                                           ReaderCorpus{"qntframe", "QNT Reader", 5},
                                           ReaderCorpus{"softimage", "Softimage Reader", 9},
                                           ReaderCorpus{"mentalray", "MENTAL RAY Reader", 8},
                                           ReaderCorpus{"sidefx", "SIDEFX Reader", 8},
                                           ReaderCorpus{"dli", "DLI Reader", 4},
                                           ReaderCorpus{"rlaconv", "RLA Reader", 5, "fx/formats/rla/tests/fuzz-corpus-rla"},
                                           ReaderCorpus{"pnm", "PBM Reader", 5, "converters/tests/images"},
                                           ReaderCorpus{"bmp", "BMP Reader", 6, "converters/tests/images"},
                                           ReaderCorpus{"tgaconv", "TGA Reader", 4, "fx/formats/targa/tests/fuzz-corpus-tga"},
                                           ReaderCorpus{"gif", "GIF Reader", 13, "converters/tests/images"},
                                           ReaderCorpus{"xpm", "XPM Reader", 8, "converters/tests/images"}),
                         [](const ::testing::TestParamInfo<ReaderCorpus>& i) {
                             return std::string(i.param.corpus);
                         });

} // namespace
