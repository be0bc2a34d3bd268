// The displacement map: the Background's inner path, the channels asked of it and the
// fetch of each strip's pixels.
#include "ZuiDisplaceMap.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"

#include <algorithm>

void ZuiDisplaceMap::build(ZuiFx* node, ZuiIPlug* in, ZuiIPlug* result) {
    m_node = node;
    m_result = result;
    in->setName(ZuiName("Foreground"));
    const ZuiPlugSpec* rows = ZUI_PLUG_ROWS(ZUI_DISPLACE_MAP_PLUGS);
    m_background = new ZuiIPlug(ZuiName(rows[0].name), ZuiPlug::Input);
    node->addPlugAfter(m_background, in);
    m_in2 = new ZuiIPlug(ZuiName("_in2"), ZuiPlug::Input);
    node->addPlug(m_in2, 1);

    // Background -> float channels -> a crop of its whole frame -> "_in2".
    m_bytes = new ZuiBytes;
    m_bytes->setParent(node);
    m_bytes->getOutBytes()->set(4);
    m_bytes->getIn()->connect(m_background);
    m_crop = new ZuiNCrop;
    m_crop->setParent(node);
    m_crop->getIn()->connect(m_bytes->getOut());
    m_in2->connect(m_crop->getOut());

    // "_in2" is asked for the region and time asked of the warp, and for the channels the
    // warp reads.
    ZuiFx::lockPlugs({m_in2->iBuf(), m_in2->mask()});
    m_in2->roi()->connect(result->roi());
    m_in2->time()->connect(result->time());
    m_in2->cacheLevel()->connect(result->cacheLevel());
    m_in2->enable()->connect(result->enable());
    result->cacheId()->addDependency(m_in2->cacheId());
    m_in2->mask()->addDependencies({result->mask(), m_in2->active(), result->cacheId()});
}

bool ZuiDisplaceMap::eval(ZuiPlug* p) {
    if (p != m_in2->mask()) return false;
    // The identity sets the channels read. A grey Background's green stands for its red and
    // blue, so green is asked for in their place.
    m_result->cacheId()->asVoid();
    const int have = m_in2->getActive();
    int used = m_used;
    if ((used & (ZuiIBuf::Red | ZuiIBuf::Blue)) && !(have & (ZuiIBuf::Red | ZuiIBuf::Blue)))
        used |= ZuiIBuf::Green;
    p->set(m_result->getMask() ? used & have : 0);
    return true;
}

bool ZuiDisplaceMap::fetch() {
    const ZuiIBuf* request = static_cast<const ZuiIBuf*>(m_result->iBuf()->asPtr());
    if (!m_result->getMask() || !request) return true;
    const ZuiIRect region = m_in2->getRoi();
    const int rows = std::max(request->rowCount, 0);
    m_x1 = region.x1;
    m_width = std::max(region.width(), 0);
    m_strip = ZuiIBuf();
    m_strip.firstRow = request->firstRow;
    m_strip.rowCount = rows;
    if (m_used & ZuiIBuf::RGBA) {
        m_colour.allocate(size_t(m_width), size_t(rows), 4, sizeof(float));
        m_strip.colorPtr = m_colour.getData();
    }
    if (m_used & ZuiIBuf::Depth) {
        m_depth.allocate(size_t(m_width), size_t(rows), 1, sizeof(float));
        m_strip.depthPtr = static_cast<float*>(m_depth.getData());
    }
    // A Background asked for no channel is not pulled; what the warp reads is then all its
    // background pixel.
    if (m_in2->mask()->asInt()) {
        m_in2->iBuf()->set(static_cast<void*>(&m_strip));
        if (!m_in2->getOBuf()) {
            m_strip = ZuiIBuf();
            return false;
        }
    }
    m_strip.expand(m_width, 4, m_in2->getBPixel(), m_in2->getActive(), m_used);
    return true;
}

void ZuiDisplaceMap::release() {
    m_colour.deallocate();
    m_depth.deallocate();
    m_strip = ZuiIBuf();
}
