// Replays the inputs that the fuzz target kept (fuzz-corpus/), and texts made at random
// from pieces of the language: every byte sequence ends with messages, never a crash; the
// errors counted are exactly those printed; nothing parsed outlives the parse.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSys.h"
#include "capture.h"
#include "fuzz_one.h"

#include "fuzz_replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Lines that begin with an error kind: the counted messages. Source lines and markers
// begin with blanks.
unsigned countErrors(const std::string& messages) {
    unsigned n = 0;
    size_t p = 0;
    while (p < messages.size()) {
        if (messages.compare(p, 7, "error: ") == 0 ||
            messages.compare(p, 16, "internal error: ") == 0)
            n++;
        p = messages.find('\n', p);
        if (p == std::string::npos) break;
        p++;
    }
    return n;
}

void check(const std::string& bytes, const std::string& what) {
    unsigned exprs = ZuiExpr::nAlloc(), scopes = ZuiScope::nAlloc();
    MessageCapture messages;
    ParseOutcome out = parseBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::string m = messages.text();
    EXPECT_EQ(out.result, out.errors ? -1 : 0) << what;
    EXPECT_EQ(countErrors(m), out.errors) << what << "\n" << m;
    EXPECT_EQ(ZuiExpr::nAlloc(), exprs) << what;
    EXPECT_EQ(ZuiScope::nAlloc(), scopes) << what;
}

TEST(FuzzCorpus, KeptInputsEndWithMessages) {
    // The first parse makes the basic types and their names, which stay.
    parseBytes(reinterpret_cast<const uint8_t*>("int x;"), 6);
    EXPECT_GT(zuReplayCorpus(ZU_FUZZ_CORPUS, check), 0);
}

TEST(FuzzCorpus, RandomTextsOfTheLanguagesPieces) {
    static const char* const pieces[] = {
        "a",      "b1",       "f",       "int",      "float",    "char",    "unsigned", "const",
        "*",      "struct",   "S",       "{",        "}",        "{{",      "}}",       "(",
        ")",      "[",        "]",       ";",        ",",        "=",       "+=",       "-",
        "++",     "?",        ":",       "@",        "@@",       "::",      "$",        ".",
        "->",     "...",      "....",    "if",       "else",     "while",   "do",       "for",
        "switch", "case",     "default", "break",    "continue", "return",  "goto",     "typedef",
        "static", "extern",   "\"lib\"", "implicit", "sizeof",   "1",       "0x",       "089",
        "1.5f",   "1e+",      "'c'",     "\"s\"",    "\"open",   "/*",      "*/",       "//",
        "\n",     "#include", "#define", "\\",       "\t",       "include", "L:",       "<-",
        "!",      "~",        "&&",      "||",       "\x01",     "\xff",
    };
    parseBytes(reinterpret_cast<const uint8_t*>("int x;"), 6);
    zuRandomTexts(pieces, 20240611, 3000, 60, [](const std::string& text) { check(text, text); });
}

} // namespace
