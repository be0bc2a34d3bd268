// Time remaps: TimeX asks its input for its image at the time an expression gives (newTime,
// by default the time itself) and gives its output the frame range of two more expressions
// (newInPoint and newOutPoint, by default the input's own ends). TimeScale is a TimeX whose
// three expressions follow one factor: the input is looked at `factor` times as fast, counted
// from its in point, and the range ends where the scaled clip does. Neither touches pixels:
// the output image is the input's, only the time it is asked at and the range differ.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiTimeRange.h"

#define ZUI_TIMEX_PLUGS(P)                                                                         \
    P(NewTime, "newTime", Float, "time", 0)                                                        \
    P(NewInPoint, "newInPoint", Float, "inPoint", 0)                                               \
    P(NewOutPoint, "newOutPoint", Float, "outPoint", 0)

class ZuiTimeX : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_TIMEX_PLUGS)
    // "TimeX", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiTimeX();
    ~ZuiTimeX() override;
    int eval(ZuiPlug* p) override;

private:
    ZuiTimeRange m_range;
};

#define ZUI_TIMESCALE_PLUGS(P) P(Factor, "factor", Float, "1", 0)

class ZuiTimeScale : public ZuiTimeX {
public:
    ZUI_PLUG_TABLE(ZUI_TIMESCALE_PLUGS)
    // "TimeScale", registered under "TimeX". Its statement holds the input and the factor;
    // the three expressions are its own.
    ZUI_NODE_CLASS();

    ZuiTimeScale();
    ~ZuiTimeScale() override;
};
