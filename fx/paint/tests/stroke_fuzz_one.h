// One run of the stroke decoder over arbitrary bytes, shared by the fuzz target and by the
// unit test that replays its kept inputs. The first byte chooses the form: bit 0 the
// compressed digits (else the plain text), bits 1-2 the paint node's version ("v1.10",
// "v1.02", "v1.01", none), bit 3 the raw binary form instead of text; the other bytes are
// the stroke's data. A stroke that decodes is written again and must read back to the same
// text. Answers whether a stroke was decoded.
#pragma once

#include "ZuiBData.h"
#include "ZuiCmplr.h"
#include "ZuiPlug.h"
#include "ZuiRStroke.h"
#include "ZuiRetoucher.h"
#include "ZuiSys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace strokefuzz {

inline ZuiRetoucher* fuzzNode() {
    static ZuiRetoucher* node = [] {
        ZuiCmplr::initialize();
        ZuiRetoucher* n = new ZuiRetoucher;
        n->setName(ZuiName("FuzzPaint"), 1);
        return n;
    }();
    return node;
}

inline bool fuzzOne(const uint8_t* data, size_t size) {
    if (size < 1) return false;
    static const char* const versions[] = {"v1.10", "v1.02", "v1.01", ""};
    ZuiRetoucher* node = fuzzNode();
    node->compressSave->set(data[0] & 1);
    node->version->set(versions[(data[0] >> 1) & 3]);
    ZuiRStroke* stroke = nullptr;
    if (data[0] & 8) {
        stroke = new ZuiRStroke(node, nullptr);
        ZuiBuffer buffer;
        buffer.allocate(size);
        std::memcpy(buffer.getData(), data + 1, size - 1);
        if (!stroke->loadBuffer(0, int(size - 1), buffer)) {
            delete stroke;
            stroke = nullptr;
        }
    } else {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        text = text.c_str();
        stroke = node->decompressStroke(&text[0]);
    }
    if (!stroke) return false;
    // An own plug whose text does not compile reads back as it can; only sound strokes must
    // come back the same.
    bool sound = true;
    for (int p = 0; p < ZuiRStroke::ParamCount; p++)
        if (ZuiPlug* own = stroke->ownPlug(ZuiRStroke::Param(p))) {
            own->asVoid();
            if (own->hasError()) sound = false;
        }
    if (!sound) {
        delete stroke;
        return true;
    }
    // Written under the current layout and read back, a stroke is in the form this node
    // writes (hostile values such as a mask above 255 are narrowed on the way); from then on
    // writing and reading give the same text. (The plain form keeps two decimals: key times
    // closer than that do not read back, which is refused, not wrong.)
    node->version->set("v1.10");
    auto roundTrip = [node](ZuiRStroke* s, std::string& text) -> ZuiRStroke* {
        char* t = node->compressStroke(s);
        if (!t) return nullptr;
        text = t;
        std::free(t);
        return node->decompressStroke(&text[0]);
    };
    std::string first, second, third;
    ZuiRStroke* a = roundTrip(stroke, first);
    ZuiRStroke* b = a ? roundTrip(a, second) : nullptr;
    if (a && !b && node->compressSave->asInt() == 1) std::abort();
    ZuiRStroke* c = b ? roundTrip(b, third) : nullptr;
    if (b && (!c || second != third)) std::abort();
    delete a;
    delete b;
    delete c;
    delete stroke;
    return true;
}

} // namespace strokefuzz
