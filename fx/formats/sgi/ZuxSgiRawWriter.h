// The verbatim SGI writer: ZuxSgiWriter with its compression set to 0 and hidden.
#pragma once

#include "ZuxSgiWriter.h"

class ZuxSgiRawWriter : public ZuxSgiWriter {
public:
    // "ZuxSgiRawWriter", registered under "ZuxSgiWriter".
    ZUI_NODE_CLASS();

    ZuxSgiRawWriter();
    ~ZuxSgiRawWriter() override;
};
