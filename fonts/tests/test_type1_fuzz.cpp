// The Type 1 fuzz targets' kept inputs, replayed: .pfa texts, .pfb files and AFM texts read
// without a fault, whole and cut short (the sanitizer build checks the reads).
#include "capture.h"
#include "fuzz_replay.h"
#include "type1_fuzz_one.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Type1FuzzCorpus, KeptInputsReplay) {
    const struct {
        const char* folder;
        void (*one)(const uint8_t*, size_t);
    } targets[] = {{"/fuzz-corpus-pfa", zuFuzzType1Text},
                   {"/fuzz-corpus-pfb", zuFuzzType1Segments},
                   {"/fuzz-corpus-afm", zuFuzzAfm}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.folder);
        const std::string folder = std::string(ZU_TEST_SOURCE_DIR) + t.folder;
        MessageCapture quiet; // cut fonts report their broken tables
        const int n = zuReplayCorpus(folder.c_str(), [&](const std::string& bytes, const std::string&) {
            const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
            t.one(data, bytes.size());
            for (size_t cut = 0; cut < bytes.size(); cut += 5) t.one(data, cut);
        });
        EXPECT_GE(n, 1);
    }
}

// The kept font programs draw what they should: the corpus font loads with its glyphs.
TEST(Type1FuzzCorpus, TheKeptFontLoads) {
    std::string text;
    zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-pfa").c_str(),
                   [&](const std::string& bytes, const std::string& name) {
                       if (name == "font.pfa") text = bytes;
                   });
    ASSERT_FALSE(text.empty());
    ZuiFont font;
    font.name = ZuiName("Test Roman");
    ASSERT_EQ(ZuiType1Loader::loadText(&font, &text[0], text.size()), 0);
    EXPECT_EQ(font.nChars, 7u);
    const ZuiFontChar* composite = font.glyph(4);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->nOutlines, 2u); // Aacute: the base and the accent before it
}

} // namespace
