// Replays the inputs that the image readers' fuzz targets keep in their formats' folders
// (<folder>/tests/fuzz-corpus-<format>/): the files they were seeded with, hostile files named
// after their fault, and every input that once failed. Each must read to the end without a crash; under the sanitizer build, without
// an out-of-bounds access or a leak. The broken files of each corpus said why.
#include "capture.h"
#include "fuzz_replay.h"
#include "reader_fuzz_one.h"
#include "yuv_fuzz_one.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {


struct Corpus {
    const char* folder;
    const char* format;
    void (*fuzz)(const uint8_t*, size_t);
    int atLeast;                        // inputs kept
    std::vector<const char*> messages; // texts that some input must have given
};

class ReaderFuzzCorpus : public testing::TestWithParam<Corpus> {};

TEST_P(ReaderFuzzCorpus, InputsReadWithoutFault) {
    const Corpus& c = GetParam();
    MessageCapture quiet;
    // The formats' folders are beside this test's.
    const std::string corpus = std::string(ZU_TEST_SOURCE_DIR) + "/../" + c.folder +
                               "/tests/fuzz-corpus-" + c.format;
    const int n = zuReplayCorpus(corpus.c_str(),
                                 [&c](const std::string& bytes, const std::string&) {
                                     c.fuzz(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size());
                                 });
    EXPECT_GE(n, c.atLeast);
    for (const char* m : c.messages) EXPECT_NE(quiet.text().find(m), std::string::npos) << m;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReaderFuzzCorpus,
    testing::Values(
        Corpus{"cineon", "cineon", readerfuzz::fuzzCineon, 9, {"invalid header - file too short"}},
        Corpus{"dpx", "dpx", readerfuzz::fuzzDpx, 7, {"invalid header: file too short"}},
        Corpus{"sgi", "sgi", readerfuzz::fuzzSgi, 9,
               {"Invalid compressed SGI image file.",
                "Invalid SGI image file (too short for its size)."}},
        Corpus{"jpeg", "jpeg", readerfuzz::fuzzJpeg, 8,
               {"invalid header - image too large", "warning: ", "Corrupt JPEG data"}},
        Corpus{"targa", "tga", readerfuzz::fuzzTga, 21,
               {"unexpected end of file", "RLE decompression failed",
                "invalid header - image larger than the file"}},
        Corpus{"rla", "rla", readerfuzz::fuzzRla, 20,
               {"invalid header - unsupported storage type", "invalid header - bad image size",
                "invalid header - bad scanline table", "unexpected end of file"}},
        Corpus{"yuv", "yuv", readerfuzz::fuzzYuv, 16, {"not a valid YUV file", "unexpected end of file"}},
        Corpus{"tiff", "tiff", readerfuzz::fuzzTiff, 13,
               {"invalid header - image larger than the file", "invalid header - unsupported bit depth",
                "error reading line 0: Corrupt JPEG data: premature end of data segment",
                "error reading line 40: Premature end of JPEG file"}}),
    [](const testing::TestParamInfo<Corpus>& info) { return std::string(info.param.format); });

} // namespace
