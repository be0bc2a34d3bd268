// XGLRender: an image drawn by script code (ZuiXGLRender.h).
#include "ZuiXGLRender.h"

#include "ZuiExprId.h"

ZUI_DEFINE_NODE_CLASS(ZuiGLRenderX, "XGLRender", ZuiGLRender);

ZuiGLRenderX::ZuiGLRenderX() {
    addPlugs();
    ZuiPlug* s = getSource();
    // Every read runs the expression again, through eval (the source pass); its value is
    // not used, so its type is not checked, and it is never folded into a constant.
    s->setFlag(ZuiPlug::NoFold, 1);
    s->setFlag(ZuiPlug::AnyResult, 1);
    s->setFlag(ZuiPlug::OwnerEval, 1);
    s->setFlag(ZuiPlug::NoCurve, 1);
    s->set("");
    m_result->cacheId()->addDependency(s);
}

ZuiGLRenderX::~ZuiGLRenderX() {}

void ZuiGLRenderX::sourcePass() {
    ZuiGLContext& c = context(0);
    // A pass drawing into a request's strip leaves the measured drawing alone: its box is in
    // the strip's coordinates.
    const bool measuring = c.getSurface() == nullptr;
    c.resetState();
    xglPushContext(&c);
    getSource()->asVoid();
    xglPopContext();
    if (!measuring) return;
    m_drawnMask = 0;
    if (!getSource()->hasError() && getSource()->isDefined()) {
        c.getVBox(m_drawnBox);
        if (m_drawnBox[0].x < m_drawnBox[1].x && m_drawnBox[0].y < m_drawnBox[1].y)
            m_drawnMask = c.getColorMask();
    }
    if (!m_drawnMask) m_drawnBox[0] = m_drawnBox[1] = ZuiV3<float>{0, 0, 0};
}

int ZuiGLRenderX::eval(ZuiPlug* p) {
    if (p == getSource()) sourcePass();
    return ZuiGLRender::eval(p);
}

void ZuiGLRenderX::render(ZuiGLContext&) {
    if (!getSource()->hasError()) getSource()->asVoid();
}

std::string ZuiGLRenderX::identity() {
    ZuiPlug* s = getSource();
    s->asVoid();
    std::string part = std::string(s->asExpr().text()) + "/*";
    if (m_drawnMask) part += ZuiExprId::values(s);
    part += "*/";
    return std::string(className().text()) + "(" + std::to_string(outWidth()) + "," +
           std::to_string(outHeight()) + "," + std::to_string(outBytes()) + "," +
           ZuiExprId::bound(part).text() + ")";
}

void ZuiGLRenderX::measure(int& mask, ZuiV3<float> box[2]) {
    mask = m_drawnMask;
    box[0] = m_drawnBox[0];
    box[1] = m_drawnBox[1];
}

ZUI_CREATOR(XGLRender, ZuiGLRenderX, ZUI_GLRENDER_PLUGS, ZUI_XGLRENDER_PLUGS)
