// Group operators: building the body with the wiring of what it leaves open (muted outputs,
// black images on unconnected inputs), and the description of "Out" taken from the body's
// result.
#include "ZuiGrpFx.h"

#include "ZuiFanOut.h"
#include "ZuiFx.h"
#include "ZuiGlobals.h"
#include "ZuiMath.h"

#include <cmath>

namespace {

int defaultValue(const char* key) {
    return ZuiGlobals::ref(ZuiName(key), ZuiPlug::IntType, 1)->asInt();
}

} // namespace

const ZuiIRect ZuiGrpFx::zeroRect;
const ZuiBPixel ZuiGrpFx::zeroPixel;
const ZuiBData ZuiGrpFx::emptyBData;
const ZuiTimeRange ZuiGrpFx::nullRange = ZuiTimeRange::nullTimeRange;

namespace {

// The sub-plugs of "Out" that the group takes from its body's result itself, so that asking
// for any of them builds the body first.
const int describedSubs[] = {ZuiIPlug::CacheId,  ZuiIPlug::Width,  ZuiIPlug::Height,
                             ZuiIPlug::Bytes,    ZuiIPlug::Active, ZuiIPlug::BData,
                             ZuiIPlug::TimeRange};

int scaledSize(float unit, int size) {
    const int v = zuiCeilToInt(double(unit) * double(size));
    return v < 0 ? 0 : v;
}

} // namespace

ZuiGrpFx::ZuiGrpFx() {
    m_out = new ZuiIPlug(ZuiName("Out"), ZuiPlug::Output);
    addPlug(m_out);
    for (int s : describedSubs) m_out->sub(s)->setFlag(ZuiPlug::NotConnectable, 1);
    m_settings = new ZuiSPlug;
    addPlug(m_settings, 1);
}

ZuiGrpFx::~ZuiGrpFx() {}

ZuiNode* ZuiGrpFx::instantiate() const {
    return new ZuiGrpFx;
}

ZuiIPlug* ZuiGrpFx::getInput(int i) {
    return ZuiFx::findImagePlug(this, i, ZuiPlug::Input);
}

ZuiIPlug* ZuiGrpFx::getOutput() {
    return ZuiFx::findImagePlug(this, 0, ZuiPlug::Output);
}

// Asked for nothing, at the operator's frame and cache level.
void ZuiGrpFx::mute(ZuiIPlug* p) {
    p->enable()->set(0);
    p->mask()->set(0);
    p->time()->connect(m_out->time());
    p->cacheLevel()->connect(m_out->cacheLevel());
}

// A black image: no channels, an empty domain, the zero background pixel; whatever strip is
// asked for comes back as it is.
void ZuiGrpFx::makeBlack(ZuiIPlug* p, int width, int height, const ZuiName& id) {
    p->width()->set(width);
    p->height()->set(height);
    p->bytes()->set(1);
    p->active()->set(0);
    p->dod()->set(const_cast<ZuiIRect*>(&zeroRect));
    p->bPixel()->set(const_cast<ZuiBPixel*>(&zeroPixel));
    p->bData()->set(const_cast<ZuiBData*>(&emptyBData));
    p->timeRange()->set(const_cast<ZuiTimeRange*>(&nullRange));
    p->cacheId()->set(id);
    p->oBuf()->connect(p->iBuf());
}

int ZuiGrpFx::buildBody() {
    if (getBody()->isValid()) return 0;
    const int r = ZuiGrpNode::buildBody();

    // The default image of the current script, through its settings keys.
    const int w = defaultValue("script.defaultWidth");
    const int h = defaultValue("script.defaultHeight");
    const int bytes = defaultValue("script.defaultBytes");
    const int width = scaledSize(m_settings->xPixelUnit()->asFloat(), w);
    const int height = scaledSize(m_settings->yPixelUnit()->asFloat(), h);
    const ZuiName black = ZuiFx::makeIdentity("Black(%d,%d,%d)", width, height, bytes);

    // Inner outputs nobody reads are muted; inner inputs left unconnected see black.
    for (ZuiNode* c : ZuiPArray<ZuiNode>(getChildren())) {
        if (dynamic_cast<ZuiFanOut*>(c)) continue;
        for (ZuiPlug* p : ZuiPArray<ZuiPlug>(c->getPlugs())) {
            ZuiIPlug* img = ZuiIPlug::cast(p);
            if (!img || img->getFlag(ZuiPlug::Hidden)) continue;
            if (img->getIO() == ZuiPlug::Output) {
                if (!img->hasOutput()) mute(img);
            } else if (!img->getInput()) {
                makeBlack(img, width, height, black);
            }
        }
    }
    // The same for the operator's own plugs, the other way round.
    for (ZuiPlug* p : ZuiPArray<ZuiPlug>(getPlugs())) {
        ZuiIPlug* img = ZuiIPlug::cast(p);
        if (!img || img->getFlag(ZuiPlug::Hidden)) continue;
        if (img->getIO() == ZuiPlug::Input) {
            if (!img->hasOutput()) mute(img);
        } else if (!img->getInput()) {
            makeBlack(img, width, height, black);
        }
    }
    // "Out" describes the body's result.
    if (ZuiIPlug* result = ZuiIPlug::cast(m_out->getInput())) {
        for (int s : describedSubs) {
            m_out->sub(s)->addDependency(result->sub(s));
            m_out->sub(s)->unset();
        }
    }
    return r;
}

int ZuiGrpFx::eval(ZuiPlug* p) {
    if (p->getParent() == m_out) {
        const bool building = !getBody()->isValid();
        buildBody();
        ZuiIPlug* result = ZuiIPlug::cast(m_out->getInput());
        if (p->getFlag(ZuiPlug::NotConnectable)) {
            if (result) {
                if (p == m_out->cacheId())
                    p->set(result->getCacheId());
                else if (p == m_out->bData() || p == m_out->timeRange())
                    p->set(result->sub(p->getCIndex())->asPtr());
                else
                    p->set(result->sub(p->getCIndex())->asInt());
            }
        } else if (building && p->getUpdater() != p) {
            // The body now feeds this sub-plug: its value comes from there.
            return p->reevaluate();
        }
    }
    return ZuiGrpNode::eval(p);
}
