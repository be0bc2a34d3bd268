#pragma once

#include "ZuxImageTranslator.h"

// The formats that the native image stream reads and writes itself, known to the registry by
// name (its row of ZuxTranslators.def) so that the format menus list them; it makes no node
// and claims no file name.
class ZuxBuiltinTranslator : public ZuxImageTranslator {
public:
    ZuxBuiltinTranslator();
    int isReadable(const ZuiName& file) const override;
    int isWritable(const ZuiName& file) const override;
};
