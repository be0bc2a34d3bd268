// The reader base: the members Out's description points at, its dependencies, and the
// description of a reader that answers nothing.
#include "ZuxImageReader.h"

ZUI_DEFINE_NODE_CLASS(ZuxImageReader, "ZuxImageReader", ZuiFx);

ZuxImageReader::ZuxImageReader() {
    m_imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
    m_out->bData()->set(static_cast<void*>(&m_bData));
    m_out->bPixel()->set(static_cast<void*>(&m_bPixel));
    m_out->timeRange()->set(static_cast<void*>(&m_timeRange));
    m_out->cacheId()->addDependency(m_imageName);
    m_out->cacheId()->addDependents(
        {m_out->width(), m_out->height(), m_out->bytes(), m_out->active(), m_out->dod()});
    m_out->oBuf()->addDependency(m_out->iBuf());
}

ZuxImageReader::~ZuxImageReader() = default;

int ZuxImageReader::eval(ZuiPlug* p) {
    if (!p->isValid()) {
        // Only the plug asked for: the others may hold the concrete reader's answers.
        if (p == m_out->width() || p == m_out->height() || p == m_out->active()) {
            p->set(0);
        } else if (p == m_out->bytes()) {
            p->set(1);
        } else if (p == m_out->dod()) {
            m_dod = ZuiIRect(0, 0, 0, 0);
            p->set(static_cast<void*>(&m_dod));
        }
    }
    return ZuiNode::eval(p);
}
