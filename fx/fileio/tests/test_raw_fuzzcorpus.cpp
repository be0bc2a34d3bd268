// Replays the inputs that the Cineon and DPX fuzz targets keep (fuzz-corpus-cineon/,
// fuzz-corpus-dpx/): the fixtures they were seeded with, hostile files named after their
// fault, and every input that once failed. Each must read to the end without a crash; under
// the sanitizer build, without an out-of-bounds access or a leak.
#include "capture.h"
#include "fuzz_replay.h"
#include "raw_fuzz_one.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string here = std::filesystem::path(__FILE__).parent_path().string();

} // namespace

TEST(RawFuzzCorpus, CineonInputsReadWithoutFault) {
    MessageCapture quiet;
    const int n = zuReplayCorpus((here + "/fuzz-corpus-cineon").c_str(),
                                 [](const std::string& bytes, const std::string&) {
                                     rawfuzz::fuzzOne(
                                         reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), 0);
                                 });
    EXPECT_GE(n, 9);
    // Every refused file said why.
    EXPECT_NE(quiet.text().find("invalid header - file too short"), std::string::npos);
}

TEST(RawFuzzCorpus, DpxInputsReadWithoutFault) {
    MessageCapture quiet;
    const int n = zuReplayCorpus((here + "/fuzz-corpus-dpx").c_str(),
                                 [](const std::string& bytes, const std::string&) {
                                     rawfuzz::fuzzOne(
                                         reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), 1);
                                 });
    EXPECT_GE(n, 7);
    EXPECT_NE(quiet.text().find("invalid header: file too short"), std::string::npos);
}

TEST(RawFuzzCorpus, SgiInputsReadWithoutFault) {
    MessageCapture quiet;
    const int n = zuReplayCorpus((here + "/fuzz-corpus-sgi").c_str(),
                                 [](const std::string& bytes, const std::string&) {
                                     rawfuzz::fuzzOne(
                                         reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), 2);
                                 });
    EXPECT_GE(n, 8);
    EXPECT_NE(quiet.text().find("Invalid compressed SGI image file."), std::string::npos);
}
