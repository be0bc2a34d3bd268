// The paint node's stroke texts: the plain text form, or the binary form deflated and
// written as digits (ZuiDigits.h), cached per stroke until the stroke is edited.
#include "ZuiRetoucher.h"

#include "ZuiBData.h"
#include "ZuiDigits.h"
#include "ZuiRStroke.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns a stroke into the text a saved paint node holds for it, and such a text back into a
// stroke. Both directions stamp the stroke with the format marker of the node's version and then
// branch on compressSave, so both settings must match the text before it is read. The finished
// text also becomes the stroke's hash name, which serialize uses instead of calling compressStroke
// again.
const char* const ZuiRetoucher::codeTable = ZuiName::codeTable;

void ZuiRetoucher::encodeIdx(char* out, unsigned const* words) {
    const uint32_t w[3] = {words[0], words[1], words[2]};
    ZuiDigits::encodeGroup(out, w);
}

void ZuiRetoucher::decodeIdx(unsigned* words, char const* in) {
    uint32_t w[3];
    ZuiDigits::decodeGroup(w, in);
    for (int k = 0; k < 3; k++) words[k] = w[k];
}

float ZuiRetoucher::getFormat() const {
    return std::strcmp(version->asString().text(), "v1.10") == 0 ? 0.1f : -1.0f;
}

// The caller must release the answer with free. Null means that filling, deflating or allocating
// failed, and the hash name is then left as it was.
char* ZuiRetoucher::compressStroke(ZuiRStroke* stroke) {
    stroke->formatMarker = getFormat();
    std::string text;
    if (compressSave->asInt() == 0) {
        const int length = stroke->getStringSize();
        text.assign(size_t(length) + 1, '\0');
        if (!stroke->fillString(&text[0], length)) return nullptr;
        text.resize(size_t(length));
    } else {
        const int n = stroke->getSize();
        ZuiBuffer buffer;
        buffer.allocate(size_t(n));
        if (!stroke->fillBuffer(0, n, buffer)) return nullptr;
        // The byte count travels as the bits of a float: 1024 bytes give the header 0x44800000.
        // decompressStroke copies the bits back the same way, so the two must change together.
        const float size = float(n);
        uint32_t header;
        std::memcpy(&header, &size, 4);
        if (ZuiDigits::deflateToText(header, static_cast<const uint8_t*>(buffer.getData()), size_t(n),
                                     text) != ZuiDigits::Ok) {
            ZuiSys::error("%E%N - problem saving stroke (deflate)\n", this);
            return nullptr;
        }
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    if (!text.empty()) stroke->setHashName(ZuiName::getString(text.data(), unsigned(text.size())));
    return out;
}

// The caller owns the stroke, which is not yet in the node's list. On null the partly read stroke
// has already been deleted.
ZuiRStroke* ZuiRetoucher::decompressStroke(char* text) {
    ZuiRStroke* stroke = new ZuiRStroke(this, nullptr);
    stroke->formatMarker = getFormat();
    if (compressSave->asInt() == 0) {
        if (stroke->loadString(text)) return stroke;
        delete stroke;
        return nullptr;
    }
    const size_t length = text ? std::strlen(text) : 0;
    uint32_t header = 0;
    if (ZuiDigits::headerOf(text, length, header) != ZuiDigits::Ok) {
        ZuiSys::error("%E%N - corrupted input data (length)\n", this);
        delete stroke;
        return nullptr;
    }
    float size;
    std::memcpy(&size, &header, 4);
    // An infinite or NaN header becomes -1, and 0.5 truncates to 0; both fail the range test,
    // which runs before the cast to size_t and before inflating.
    const double n = std::isfinite(size) ? std::trunc(double(size)) : -1;
    std::vector<uint8_t> bytes;
    const ZuiDigits::Result r =
        n >= 1 && n <= ZuiDigits::maxInflated
            ? ZuiDigits::inflateFromText(text, length, size_t(n), bytes)
            : ZuiDigits::BadLength;
    if (r != ZuiDigits::Ok) {
        ZuiSys::error(r == ZuiDigits::BadLength ? "%E%N - corrupted input data (length)\n"
                                                : "%E%N - corrupted input array (inflate)\n",
                      this);
        delete stroke;
        return nullptr;
    }
    ZuiBuffer buffer;
    buffer.allocate(bytes.size());
    std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    if (stroke->loadBuffer(0, int(bytes.size()), buffer)) return stroke;
    delete stroke;
    return nullptr;
}
