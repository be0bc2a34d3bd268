// Named stopwatches over the process's real, user and system time, and the numbered debug
// channels. Readings come from times(): clock ticks since an arbitrary start for real time and
// the process's user and system ticks, converted to fixed-point seconds with 34 fraction bits.
// A process-wide timer named "0" is made and started at load.
#include "ZuiTimer.h"
#include "ZuiSys.h"

#include <sys/times.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

const int kFractionBits = 34;
const double kUnit = 1.0 / static_cast<double>(uint64_t(1) << kFractionBits);

uint64_t ticksPerSecond() {
    static const uint64_t tps = [] {
        long n = sysconf(_SC_CLK_TCK);
        return static_cast<uint64_t>(n > 0 ? n : 100);
    }();
    return tps;
}
const uint64_t g_tpsAtLoad = ticksPerSecond();

// Ticks to units of 2^-34 seconds, in two parts so that no product overflows.
uint64_t ticksToUnits(uint64_t t) {
    uint64_t tps = ticksPerSecond();
    return ((t / tps) << kFractionBits) + (((t % tps) << kFractionBits) / tps);
}

double seconds(uint64_t units) {
    return static_cast<double>(units) * kUnit;
}

ZuiTimer::Time difference(const ZuiTimer::Time& a, const ZuiTimer::Time& b) {
    ZuiTimer::Time d;
    d.real = a.real - b.real;
    d.user = a.user - b.user;
    d.sys = a.sys - b.sys;
    return d;
}

void add(ZuiTimer::Time& to, const ZuiTimer::Time& d) {
    to.real += d.real;
    to.user += d.user;
    to.sys += d.sys;
}

std::atomic<unsigned char> g_debugFlags[ZuiDebug::nChannel];

} // namespace

void ZuiTimer::Time::loadtime() {
    struct tms t;
    clock_t now = times(&t);
    real = ticksToUnits(static_cast<uint64_t>(now));
    user = ticksToUnits(static_cast<uint64_t>(t.tms_utime));
    sys = ticksToUnits(static_cast<uint64_t>(t.tms_stime));
}

void ZuiTimer::Time::print() const {
    ZuiSys::error("%Ireal time:\t%g secs.\n", seconds(real));
    ZuiSys::error("%Iuser time:\t%g secs.\n", seconds(user));
    ZuiSys::error("%Isys  time:\t%g secs.\n", seconds(sys));
}

ZuiTimer::ZuiTimer(const ZuiName& name, int startNow) {
    reset();
    m_name = name;
    if (startNow) start();
}

void ZuiTimer::start() {
    m_start.loadtime();
    m_running = 1;
}

void ZuiTimer::stop() {
    Time now;
    now.loadtime();
    add(m_total, difference(now, m_start));
    m_running = 0;
}

void ZuiTimer::reset() {
    m_running = 0;
    m_total = Time();
}

double ZuiTimer::real() const {
    uint64_t units = m_total.real;
    if (m_running) {
        Time now;
        now.loadtime();
        units += now.real - m_start.real;
    }
    return seconds(units);
}

void ZuiTimer::stat() const {
    Time t = m_total;
    if (m_running) {
        Time now;
        now.loadtime();
        add(t, difference(now, m_start));
    }
    ZuiSys::error("%ITimer %s:\n", m_name.text());
    t.print();
}

ZuiTimer& ZuiTimer::processTimer() {
    static ZuiTimer* timer = new ZuiTimer(ZuiName("0"), 1);
    return *timer;
}

namespace {
ZuiTimer& g_processTimerAtLoad = ZuiTimer::processTimer();
}

// ---------------------------------------------------------------------------------------
// Debug channels

void ZuiDebug::print(ZuiDbgId id, const char* fmt, ...) {
    if (!getFlag(id)) return;
    // One message: the channel's prefix followed by the caller's own format.
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%%DD%u: ", id);
    std::string format = std::string(prefix) + fmt;
    va_list args;
    va_start(args, fmt);
    ZuiSys::verror(format.c_str(), args);
    va_end(args);
}

int ZuiDebug::setFlag(ZuiDbgId id, int on) {
    if (id >= nChannel) return 0;
    return g_debugFlags[id].exchange(on ? 1 : 0, std::memory_order_relaxed);
}

int ZuiDebug::getFlag(ZuiDbgId id) {
    if (id >= nChannel) return 0;
    return g_debugFlags[id].load(std::memory_order_relaxed);
}
