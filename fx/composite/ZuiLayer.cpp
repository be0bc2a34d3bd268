// Layer: the operations by name, the building and replacing of the inner operator and its
// settings, the identity passed on, the empty image of a node without an operation, and the
// script function.
#include "ZuiLayer.h"

#include "ZuiAtop.h"
#include "ZuiCommon.h"
#include "ZuiConstraint.h"
#include "ZuiCopy.h"
#include "ZuiIAddSub.h"
#include "ZuiIMultDiv.h"
#include "ZuiInside.h"
#include "ZuiInterlace.h"
#include "ZuiMaxMin.h"
#include "ZuiMix.h"
#include "ZuiOutside.h"
#include "ZuiOver.h"
#include "ZuiScreen.h"
#include "ZuiSwitchMatte.h"
#include "ZuiSys.h"
#include "ZuiXor.h"
#include "ZuiZCompose.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiLayer, "Layer", ZuiMonadic);

namespace {

template <class T> ZuiDiadic* makeOperator() {
    return new T;
}

// The operations a layer node knows, compared exactly (case counts).
struct LayerOperation {
    const char* name;
    ZuiDiadic* (*make)();
    bool swapped; // the node's Background is the operator's Foreground and the other way
};

const LayerOperation layerOperations[] = {
    {"Atop", makeOperator<ZuiAtop>, false},
    {"Common", makeOperator<ZuiCommon>, false},
    {"Constraint", makeOperator<ZuiConstraint>, false},
    {"Copy", makeOperator<ZuiCopy>, false},
    {"IAdd", makeOperator<ZuiIAdd>, false},
    {"IDiv", makeOperator<ZuiIDiv>, false},
    {"IMult", makeOperator<ZuiIMult>, false},
    {"Inside", makeOperator<ZuiInside>, false},
    {"Interlace", makeOperator<ZuiInterlace>, false},
    {"ISub", makeOperator<ZuiISub>, false},
    {"ISubA", makeOperator<ZuiISubA>, false},
    {"Max", makeOperator<ZuiMaxNode>, false},
    {"Min", makeOperator<ZuiMinNode>, false},
    {"Mix", makeOperator<ZuiMix>, false},
    {"Outside", makeOperator<ZuiOutside>, false},
    {"Over", makeOperator<ZuiOver>, false},
    {"Screen", makeOperator<ZuiScreen>, false},
    {"SwitchMatte", makeOperator<ZuiSwitchMatte>, false},
    {"Under", makeOperator<ZuiOver>, true},
    {"Xor", makeOperator<ZuiXor>, false},
    {"ZCompose", makeOperator<ZuiZCompose>, false},
};

} // namespace

ZuiLayer::ZuiLayer() {
    m_in->setName(ZuiName("Foreground"));
    addPlugs();
    getOperation()->setNotify(1);
    // The identity is the node's own (the inner operator's, copied); everything else of the
    // image is the inner operator's, through "_pOut".
    ZuiIPlug* out = m_out;
    lockPlugs({out->cacheId()});
    out->connect(getPOut());
    out->cacheId()->addDependencies({getOperation(), getPOut()->cacheId()});
    // Without an inner operator, each request is answered as it comes (see blacken).
    getPOut()->oBuf()->addDependency(getPOut()->iBuf());
}

ZuiLayer::~ZuiLayer() {}

bool ZuiLayer::isTweekable(ZuiPlug* p) {
    if (p->getParent() || p->getNbChildren() || p->getType() == ZuiPlug::PointerType ||
        p->getIO() != ZuiPlug::Input || p->getFlag(ZuiPlug::Hidden))
        return false;
    if (p->getFlag(ZuiPlug::Local))
        return p->getOwner() && p->getOwner()->getParent() == ZuiNode::getGlobalRoot();
    return true;
}

ZuiPArray<ZuiPlug> ZuiLayer::innerSettings() const {
    ZuiPArray<ZuiPlug> settings;
    if (!m_inner) return settings;
    ZuiPArray<ZuiPlug> all;
    m_inner->getPublicPlugs(all);
    for (ZuiPlug* p : all)
        if (isTweekable(p)) settings.append(p);
    return settings;
}

int ZuiLayer::notify(ZuiPlug* p) {
    if (p == getOperation()) build();
    return 0;
}

void ZuiLayer::build() {
    // The old operator and its settings go; only clipMode's value is carried over.
    int clipMode = -1;
    if (m_inner) {
        if (ZuiPlug* c = m_inner->getPlug("clipMode")) clipMode = c->asInt();
        for (ZuiPlug* p : innerSettings())
            if (ZuiPlug* mine = getPlug(p->getName())) delete mine;
        delete m_inner;
        m_inner = nullptr;
    }

    const ZuiName name = getOperation()->asString();
    const char* text = name.isNull() ? "" : name.text();
    const LayerOperation* op = nullptr;
    for (const LayerOperation& o : layerOperations)
        if (std::strcmp(o.name, text) == 0) {
            op = &o;
            break;
        }
    if (op) {
        m_inner = op->make();
    } else {
        m_inner = new ZuiOver;
        ZuiSys::error("%E: Layer - invalid layer operation(%s), setting to over\n", text);
        addError(1);
    }
    m_inner->setParent(this);

    // Each setting of the operator reads a plug of the node's own, which starts from the
    // operator's value.
    for (ZuiPlug* p : innerSettings()) {
        ZuiPlug* mine = addPlug(p->getName(), p->getType(), ZuiPlug::Input, 0);
        mine->set(p->asExpr());
        p->connect(mine);
    }

    getPOut()->oBuf()->removeDependency(getPOut()->iBuf());
    getPOut()->connect(m_inner->getOut());
    const bool swapped = op && op->swapped;
    m_inner->getForeground()->connect(swapped ? getBackground() : m_in);
    m_inner->getBackground()->connect(swapped ? m_in : getBackground());
    if (clipMode != -1)
        if (ZuiPlug* c = getPlug("clipMode")) c->set(clipMode);
}

void ZuiLayer::blacken() {
    m_black.describe(getPOut(), m_settings->xPixelUnit()->asFloat(),
                     m_settings->yPixelUnit()->asFloat());
}

int ZuiLayer::eval(ZuiPlug* p) {
    ZuiIPlug* b = getPOut();
    if (p == m_out->cacheId()) {
        if (!getOperation()->isValid()) getOperation()->asVoid();
        if (!m_inner) blacken();
        p->set(b->cacheId()->asString());
    } else if (!m_inner && p == b->oBuf()) {
        // An image without channels: nothing to fill.
        p->set(b->iBuf()->asPtr());
    } else if (!m_inner && p->getParent() == b) {
        blacken();
    }
    return ZuiMonadic::eval(p);
}

int ZuiLayer::bgnExec() {
    if (!getOperation()->isValid()) getOperation()->asVoid();
    return ZuiMonadic::bgnExec();
}

// ---------------------------------------------------------------------------------------
// Script function

// The settings are those of the operation it is given.
ZUI_COUNTED_CREATOR(Layer, Own, ZUI_TEXTS_TAIL, ZUI_LAYER_CALL) {
    ZuiLayer* l = new ZuiLayer;
    l->setParent(ZuiNode::getRoot());
    typedef ZuiCallOfLayer At;
    if (call.given(At::Foreground)) l->getIn()->connect(imageForeground);
    if (call.given(At::Background)) l->getBackground()->connect(imageBackground);
    if (call.given(At::Operation)) ZuiFx::setFromTexts({l->getOperation()}, {textOperation});
    const ZuiPArray<ZuiPlug> settings = l->innerSettings();
    const unsigned values = unsigned(call.left());
    for (unsigned i = 0; i < values && i < settings.getCount(); i++)
        ZuiFx::setFromTexts({l->getPlug(settings[i]->getName())}, {call.nextText()});
    if (!call.given(At::Operation) || (values > 0 && values != settings.getCount())) {
        ZuiSys::error("%E: Layer - corrupted input data (nb of args)\n");
        l->addError(1);
    }
    return l->getOut();
}
