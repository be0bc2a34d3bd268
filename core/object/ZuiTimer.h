// Named stopwatches that add up wall-clock, user and system time of the process over any
// number of start/stop intervals, and numbered debug channels switched on one by one.
#pragma once

#include "ZuiName.h"

#include <cstdint>

class ZuiTimer {
public:
    // Real, user and system time, each in fixed-point seconds with 34 fraction bits.
    struct Time {
        uint64_t real = 0, user = 0, sys = 0;
        void loadtime();
        void print() const;
    };

    ZuiTimer(const ZuiName& name, int startNow);
    void start();
    void stop();
    void reset();
    double real() const;
    void stat() const;
    const ZuiName& getName() const { return m_name; }

    // The process-wide timer named "0", made and started at load.
    static ZuiTimer& processTimer();

private:
    int m_running = 0;
    Time m_total;
    Time m_start;
    ZuiName m_name;
};

typedef unsigned ZuiDbgId;

class ZuiDebug {
public:
    static const unsigned nChannel = 256;
    static void print(ZuiDbgId id, const char* fmt, ...);
    static int setFlag(ZuiDbgId id, int on);
    static int getFlag(ZuiDbgId id);
};
