// Replays the inputs that the XL fuzz target kept (fuzz-corpus/), and texts made at random
// from pieces of the language: every byte sequence compiles or fails, never crashes, and
// (in the sanitizer build) leaves nothing behind.
#include "stderr_capture.h"
#include "xl_fuzz_one.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

void check(const std::string& bytes, const std::string& what) {
    StderrCapture messages;
    int rc = xlFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(rc == 0 || rc == -1) << what << "\n" << messages.text();
}

TEST(XLfuzzCorpus, KeptInputsEndWithMessages) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(ZU_TEST_SOURCE_DIR "/fuzz-corpus"))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        check(bytes, f.filename().string());
    }
}

TEST(XLfuzzCorpus, RandomTextsOfTheLanguagesPieces) {
    static const char* const pieces[] = {
        "a",   "v",    "s",    "d",    "loop", "nosuch", "f",      "g",   "h",  "k",  "abs",
        "str", "stoi", "push", "sqrt", "pow",  "return", "float",  "(",   ")",  "{",  "}",
        "[",   "]",    ";",    ",",    "=",    "+=",     "-=",     "*=",  "/=", "+",  "-",
        "*",   "/",    "%",    "**",   ".",    "^",      "<",      "<=",  "==", "!=", "&&",
        "||",  "!",    "?",    ":",    "@",    "::",     "3::",    "s::", "++", "--", "1",
        "0x",  "017",  "1.5f", "1e+",  "'c'",  "\"t\"",  "\"open", "/*",  "*/", "//", "\n",
        "#",   "\\",   "\t",   "`",    "\x01", "\xff",
    };
    const size_t nPieces = sizeof pieces / sizeof pieces[0];
    std::mt19937 random(20261213);
    for (int i = 0; i < 3000; i++) {
        std::string text;
        const int n = int(random() % 40);
        for (int k = 0; k < n; k++) {
            text += pieces[random() % nPieces];
            if (random() % 3) text += ' ';
        }
        check(text, text);
    }
}

} // namespace
