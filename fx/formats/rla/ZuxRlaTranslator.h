// The RLA translator: reads and writes RLA files (ZuxRlaHeader.h), and their RPF form whose
// depth is stored as four byte planes, through ZuxRlaReader and ZuxRlaWriter.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxRlaTranslator : public ZuxImageTranslator {
public:
    ZuxRlaTranslator();
    // True when 740 header bytes can be read and pass ZuxRlaHeader::plausible.
    int checkHeader(ZuiFile& file) const override;
};
