// What the guides' code needs of the program that runs it beyond the guides themselves: the
// translators of the table rows that docs/writing-a-translator.md adds to ZuxTranslators.def
// (their row constants: guide_rows.h) registered when the program starts, as the library
// registers its own table when it is loaded.
#include "guide_rows.h"

#define ZUX_TRANSLATOR(Class, ...) ZUX_DECLARE_TRANSLATOR(Class);
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR

namespace {

struct GuideTranslators {
    GuideTranslators() {
#define ZUX_TRANSLATOR(Class, ...) zuxTranslatorOf##Class();
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR
    }
};
const GuideTranslators guideTranslators;

} // namespace
