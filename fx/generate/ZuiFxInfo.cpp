// Info: the pass-through, the description of each new image and the script function
// (ZuiFxInfo.h).
#include "ZuiFxInfo.h"

#include "ZuiBData.h"
#include "ZuiClassName.h"
#include "ZuiSys.h"

#include <cstring>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiFxInfo, "Info", ZuiMonadic);

namespace {

// A text attachment, without its closing NUL; empty when absent.
std::string attachment(const ZuiBData* data, const ZuiName& name) {
    size_t size = 0;
    const char* v = data ? static_cast<const char*>(data->get(name, &size)) : nullptr;
    if (!v) return std::string();
    return std::string(v, strnlen(v, size));
}

// The channels of a mask as Info names them.
const char* channelText(int active) {
    const bool a = (active & ZuiIBuf::Alpha) != 0;
    if (active & ZuiIBuf::RGB) {
        if (active & (ZuiIBuf::Red | ZuiIBuf::Blue)) return a ? "RGBA" : "RGB";
        return a ? "BWA" : "BW";
    }
    return a ? "A" : "Black";
}

} // namespace

ZuiFxInfo::ZuiFxInfo() {
    // Every sub-plug passes through; the identity is the input's, evaluated here so that each
    // new one is described.
    lockPlugs({m_out->cacheId()});
    m_out->connect(m_in);
    m_out->cacheId()->addDependency(m_in->cacheId());
}

ZuiFxInfo::~ZuiFxInfo() {}

int ZuiFxInfo::eval(ZuiPlug* p) {
    if (p == m_out->cacheId()) {
        const ZuiName id = m_in->getCacheId();
        if (m_out->getEnable() && m_settings->render()->asInt() && id != m_reported) report();
        p->set(id);
    }
    return ZuiMonadic::eval(p);
}

void ZuiFxInfo::report() {
    ZuiPlug* source = m_in->getLogicalInput();
    ZuiNode* node = source ? source->getOwner() : nullptr;
    if (!node) return;
    const ZuiName id = m_in->getCacheId();
    const ZuiBData* data = m_in->getBData();
    const std::string file = attachment(data, ZuiBData::imageName);
    const std::string format = attachment(data, ZuiBData::formatName);
    const std::string codec = attachment(data, ZuiBData::codecName);
    const int active = m_in->getActive(), bytes = m_in->getBytes();
    const bool tenBits = bytes == 2 && format == "Cineon";
    ZuiSys::error("%I    Node: %s\n%IFileName: %s\n%I    Type: %s\n%I    Size: %dx%d\n"
                  "%I   Depth: %d bits%s\n%IZ-Buffer: %s\n%I  Format: %s\n",
                  node->getName(1).text(), file.c_str(), channelText(active), m_in->getWidth(),
                  m_in->getHeight(), bytes * 8, tenBits ? " (10 bits on disk)" : "",
                  (active & ZuiIBuf::Depth) ? "32 bits" : "none",
                  format.empty() ? "Orvik" : format.c_str());
    if (!codec.empty()) ZuiSys::error("%I   Codec: %s\n", codec.c_str());
    const ZuiTimeRange range = m_in->getTimeRange();
    // An open range has no duration, nor has an empty one.
    if (!range.isInfinite() && !range.isNull())
        ZuiSys::error("%IDuration: %g-%g\n", double(range.start), double(range.end) - 1);
    m_reported = id;
}

ZUI_CREATOR(Info, ZuiFxInfo, ZUI_MONADIC_PLUGS)
