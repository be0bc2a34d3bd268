// Helpers for tests that hold one thread inside a call while others go on. A Gate stops the
// threads that reach it (the first few only, when asked) until the test opens it, and lets
// the test wait until they have arrived. An Event is set once by a thread and awaited by the
// test with a deadline, so that "finished while the other thread was held" can be told from
// "held up" without sleeping; a failing test still ends, once the deadline has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Long enough that a thread which is not held up always finishes in time, even under a
// sanitizer on a loaded machine; only a failing test waits this long.
constexpr std::chrono::seconds kHeldUpDeadline{10};

class Gate {
public:
    // Holds the first `hold` threads that pass; the others go straight through.
    explicit Gate(int hold = 1) : m_hold(hold) {}

    // Counts the arrival and, for one of the first `hold` arrivals, waits until the gate opens.
    void pass() {
        std::unique_lock<std::mutex> l(m_mutex);
        const bool held = m_arrived++ < m_hold;
        m_cond.notify_all();
        if (held) m_cond.wait(l, [&] { return m_open; });
    }
    // Waits until n threads have arrived; false when the deadline passes first.
    bool waitArrived(int n = 1) {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cond.wait_for(l, kHeldUpDeadline, [&] { return m_arrived >= n; });
    }
    void open() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    int arrived() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_arrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    const int m_hold;
    int m_arrived = 0;
    bool m_open = false;
};

class Event {
public:
    void set() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_set = true;
        m_cond.notify_all();
    }
    bool isSet() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_set;
    }
    // Waits until the event is set; false when the deadline passes first.
    bool wait() {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cond.wait_for(l, kHeldUpDeadline, [&] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
};
