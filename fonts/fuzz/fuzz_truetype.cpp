// libFuzzer target over the TrueType reader: the table directory, the name, metrics, map,
// glyph names, outlines and kerning of a font file, and its glyphs drawn.
#include "ZuiSys.h"
#include "truetype_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zuFuzzTrueType(data, size);
    return 0;
}
