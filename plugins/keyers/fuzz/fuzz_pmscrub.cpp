// libFuzzer target of the Primatte sample-text reader: any bytes as the text of an
// operator's samples. The reader must answer a buffer whose count fits it, or no sample.
#include "ZuiNode.h"
#include "ZuiSys.h"
#include "primatte_node_kit.h"

#include <cstdio>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ZuiPrimatte* node = [] {
        ZuiSys::pushErrorFile(std::fopen("/dev/null", "w"));
        ZuiPrimatte* n = new ZuiPrimatte;
        n->insertOp(ZuiPrimatte::BackgroundOp, 0);
        return n;
    }();
    primatteReadOne(node, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
