// AddText: the inner Text and Over and their wiring (ZuiAddText.h).
#include "ZuiAddText.h"

#include "ZuiClassName.h"
#include "ZuiOver.h"

ZUI_DEFINE_NODE_CLASS(ZuiAddText, "AddText", ZuiMonadic);

ZuiAddText::ZuiAddText() {
    addPlugs();
    getImg()->connect(m_in);

    m_text = new ZuiText;
    m_text->setParent(this);
    m_over = new ZuiOver;
    m_over->setParent(this);

    // The text image has the input's size and depth, at the input's own resolution.
    ZuiIPlug* img = getImg();
    m_text->getWidth()->connect(img->width());
    m_text->getHeight()->connect(img->height());
    m_text->getBytes()->connect(img->bytes());
    m_text->getSettings()->xPixelUnit()->set(1.0f);
    m_text->getSettings()->yPixelUnit()->set(1.0f);
#define ZUI_CONNECT_SHARED(id, ...) m_text->get##id()->connect(get##id());
    ZUI_TEXT_PARAMETER_PLUGS(ZUI_CONNECT_SHARED)
#undef ZUI_CONNECT_SHARED
    // The text clip spans the input's frame range. An input without one (an empty range,
    // as from a source that gives none) leaves the text's window open at both ends, so the
    // text shows at every frame rather than at none.
    m_text->getInPoint()->set("::In.inPoint < ::In.outPoint ? ::In.inPoint : -1e7");
    m_text->getOutPoint()->set("::In.inPoint < ::In.outPoint ? ::In.outPoint : 1e7");

    m_over->getBackground()->connect(img);
    m_over->getForeground()->connect(m_text->getOut());
    m_out->connect(m_over->getOut());
}

ZuiAddText::~ZuiAddText() {}

ZUI_CREATOR(AddText, ZuiAddText, ZUI_MONADIC_PLUGS, ZUI_ADDTEXT_PLUGS)
