// Replays the inputs that the Targa fuzz target keeps (fuzz-corpus-tga/): the fixtures it was
// seeded with, hostile files named after their fault, and every input that once failed. Each
// must read to the end without a crash; under the sanitizer build, without an out-of-bounds
// access or a leak.
#include "capture.h"
#include "fuzz_replay.h"
#include "tga_fuzz_one.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string here = std::filesystem::path(__FILE__).parent_path().string();

} // namespace

TEST(TgaFuzzCorpus, InputsReadWithoutFault) {
    MessageCapture quiet;
    const int n = zuReplayCorpus((here + "/fuzz-corpus-tga").c_str(),
                                 [](const std::string& bytes, const std::string&) {
                                     tgafuzz::fuzzOne(
                                         reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size());
                                 });
    EXPECT_GE(n, 21);
    // The broken files said why.
    EXPECT_NE(quiet.text().find("unexpected end of file"), std::string::npos);
    EXPECT_NE(quiet.text().find("RLE decompression failed"), std::string::npos);
    EXPECT_NE(quiet.text().find("could not read Color Map pixels"), std::string::npos);
}
