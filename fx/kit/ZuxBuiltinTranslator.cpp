// The formats that the native image stream reads and writes itself, made known to the
// translator registry by name for the format menus and for explicit format names.
#include "ZuxBuiltinTranslator.h"

ZUX_DEFINE_TRANSLATOR(ZuxBuiltinTranslator, void, void)

// The native stream recognises its files itself: the registry must not claim them.
int ZuxBuiltinTranslator::isReadable(const ZuiName&) const {
    return 0;
}

int ZuxBuiltinTranslator::isWritable(const ZuiName&) const {
    return 0;
}
