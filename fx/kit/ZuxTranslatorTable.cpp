// The registration of this library's translators from one table, ZuxTranslators.def, so
// that their order in the registry is the table's order and not the link order of their
// source files (static objects of separate files are constructed in link order).
#include "ZuxImageTranslator.h"

#define ZUX_TRANSLATOR(Class, ...) ZUX_DECLARE_TRANSLATOR(Class);
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR

namespace {

struct ZuxTranslatorTable {
    ZuxTranslatorTable() {
#define ZUX_TRANSLATOR(Class, ...) zuxTranslatorOf##Class();
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR
    }
};

// Made when the library is loaded, before any script runs.
const ZuxTranslatorTable registered;

} // namespace
