// TimeX and TimeScale: the input asked at another time, the output's range, and the script
// functions (ZuiTimeX.h).
#include "ZuiTimeX.h"

ZUI_DEFINE_NODE_CLASS(ZuiTimeX, "TimeX", ZuiMonadic);
ZUI_DEFINE_NODE_CLASS(ZuiTimeScale, "TimeScale", ZuiTimeX);

ZuiTimeX::ZuiTimeX() {
    addPlugs();
    ZuiIPlug* out = m_out;
    lockPlugs({out->timeRange()});
    out->connect(m_in);
    // Upstream is asked at the new time instead of the output's.
    m_in->time()->connect(getNewTime());
    out->timeRange()->addDependencies({getNewInPoint(), getNewOutPoint()});
}

ZuiTimeX::~ZuiTimeX() {}

int ZuiTimeX::eval(ZuiPlug* p) {
    if (p == m_out->timeRange()) {
        // The ends in order; equal ends make the empty range at that frame.
        m_range = ZuiTimeRange(getNewInPoint()->asFloat(), getNewOutPoint()->asFloat());
        p->set(static_cast<void*>(&m_range));
    }
    return ZuiMonadic::eval(p);
}

ZuiTimeScale::ZuiTimeScale() {
    addPlugs();
    getNewTime()->set("(time-inPoint)*factor+inPoint");
    getNewInPoint()->set("inPoint");
    // The range ends where the scaled clip does; a factor of 0 (a frozen frame) keeps the
    // input's range, and a negative one gives the range before the in point.
    getNewOutPoint()->set("factor!=0 ? (outPoint-inPoint)/factor+inPoint : outPoint");
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 0, {getNewTime(), getNewInPoint(), getNewOutPoint()});
}

ZuiTimeScale::~ZuiTimeScale() {}

ZUI_CREATOR(TimeX, ZuiTimeX, ZUI_MONADIC_PLUGS, ZUI_TIMEX_PLUGS)

ZUI_CREATOR(TimeScale, ZuiTimeScale, ZUI_MONADIC_PLUGS, ZUI_TIMESCALE_PLUGS)
