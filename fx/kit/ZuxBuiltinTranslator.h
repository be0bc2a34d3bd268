#pragma once

#include "ZuxImageTranslator.h"

// The formats that the native image stream reads and writes itself, known to the registry by
// name so that the format menus list them; it makes no node and claims no file name.
class ZuxBuiltinTranslator : public ZuxImageTranslator {
public:
    ZuiName getReadableFormats() const override;
    ZuiName getWritableFormats() const override;
    int isReadable(const ZuiName& file) const override;
    int isWritable(const ZuiName& file) const override;
};
