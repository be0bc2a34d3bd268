// Replays the inputs that the XL fuzz target kept (fuzz-corpus/), and texts made at random
// from pieces of the language: every byte sequence compiles or fails, never crashes, and
// (in the sanitizer build) leaves nothing behind.
#include "stderr_capture.h"
#include "xl_fuzz_one.h"

#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void check(const std::string& bytes, const std::string& what) {
    StderrCapture messages;
    int rc = xlFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(rc == 0 || rc == -1) << what << "\n" << messages.text();
}

TEST(XLfuzzCorpus, KeptInputsEndWithMessages) {
    EXPECT_GT(zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus").c_str(), check), 0);
}

// Each input starts where the one before it did: a text of the global scope doubled by one
// input after another does not grow from input to input.
TEST(XLfuzzCorpus, AnInputLeavesNothingForTheNextToGrow) {
    const auto run = [](const std::string& text) {
        xlFuzzOne(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    const auto length = [](const char* name) {
        char** text = XLsymb::globalscope()->ptr_s(name, 0, nullptr);
        return text && *text ? std::strlen(*text) : 0;
    };
    run("::fuzzgrow = \"abcdefgh\"");
    for (int k = 0; k < 24; k++) run("::fuzzgrow += ::fuzzgrow");
    EXPECT_LE(length("fuzzgrow"), size_t(8));
    // Compiling a text that names the global scope makes the variable there; the inputs after
    // it that name it plainly (and are evaluated) do not reach it.
    run("::fuzzgrown = \"abcdefgh\"");
    run("fuzzgrown += \"abcdefgh\"");
    for (int k = 0; k < 12; k++) run("fuzzgrown += fuzzgrown");
    EXPECT_LE(length("fuzzgrown"), size_t(8));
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
    zuRandomTexts(pieces, 20261213, 3000, 40, [](const std::string& text) { check(text, text); });
}

} // namespace
