// The verbatim SGI translator ("SgiRaw"): no suffixes, so a writer of it is chosen only by
// its format name, and that writer (ZuxSgiRawWriter.h) always stores verbatim. Registered
// after "Sgi" with the same header check, it answers first for a file found by its header;
// both make the same reader.
#pragma once

#include "ZuxSgiTranslator.h"

class ZuxSgiRawTranslator : public ZuxSgiTranslator {
public:
    ZuxSgiRawTranslator();
};
