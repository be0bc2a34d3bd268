// AddText: text laid over the input. A fixed graph: an inner Text (ZuiText.h) of the input's
// size, depth and frame range whose parameters follow this node's plugs of the same names,
// and an inner Over of that text onto the input, whose output is this node's. The saved
// statement lists the input and the text parameters; the inner nodes are made again by the
// constructor.
#pragma once

#include "ZuiFx.h"
#include "ZuiText.h"

class ZuiOver;

#define ZUI_ADDTEXT_PLUGS(P)                                                                  \
    P(Img, "img", Image, nullptr, Hidden)                                                     \
    ZUI_TEXT_PARAMETER_PLUGS(P)

class ZuiAddText : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_ADDTEXT_PLUGS)
    // "AddText", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiAddText();
    ~ZuiAddText() override;

    ZuiText* getInnerText() const { return m_text; }
    ZuiOver* getInnerOver() const { return m_over; }

private:
    ZuiText* m_text;
    ZuiOver* m_over;
};

ZUI_CREATOR_DECL(AddText, ZUI_MONADIC_PLUGS, ZUI_ADDTEXT_PLUGS);
