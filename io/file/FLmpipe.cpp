// The memory pipe's ring buffer and its two ends.
#include "FLmpipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

FLmpbuf::FLmpbuf(int capacity)
    : m_ring(static_cast<char*>(std::malloc(size_t(capacity > 0 ? capacity : 1)))),
      m_capacity(capacity > 0 ? capacity : 1), m_readerWaiting(0), m_readerWants(0), m_available(0),
      m_readOffset(0), m_writerWaiting(0), m_writerWants(0), m_free(m_capacity), m_writeOffset(0), m_openEnds(2), m_writerWake(0),
      m_readerWake(0) {}

FLmpbuf::~FLmpbuf() {
    std::free(m_ring);
}

// Copies n bytes out of the ring from offset `at`, wrapping at its end. Without the lock:
// the bytes lie in what the writer has published and the reader not yet given back, which
// only the reader touches.
void FLmpbuf::copyOut(char* to, int at, int n) const {
    const int first = m_capacity - at;
    if (n <= first) {
        std::memcpy(to, m_ring + at, size_t(n));
    } else {
        std::memcpy(to, m_ring + at, size_t(first));
        std::memcpy(to + first, m_ring, size_t(n - first));
    }
}

// Copies n bytes into the ring from offset `at`, wrapping at its end. Without the lock: the
// room lies in what the reader has given back and the writer not yet published, which only
// the writer touches.
void FLmpbuf::copyIn(int at, const char* from, int n) {
    const int first = m_capacity - at;
    if (n <= first) {
        std::memcpy(m_ring + at, from, size_t(n));
    } else {
        std::memcpy(m_ring + at, from, size_t(first));
        std::memcpy(m_ring, from + first, size_t(n - first));
    }
}

// A side asleep is woken once the other has made what it waits for: all of it, or half the
// ring when it waits for more than that. Waking it at every byte would have the two threads
// take turns at each line, each waiting for the other to be scheduled again, instead of
// working side by side on a ring half full.
int FLmpbuf::wakeAt(int wanted) const {
    const int half = m_capacity / 2 > 0 ? m_capacity / 2 : 1;
    return wanted < half ? wanted : half;
}

// Each side copies its bytes with the lock released and takes it only to claim and to
// publish them: holding it over a copy would put the other side to sleep on the lock at
// every line it passes, a context switch each time.
int FLmpbuf::read(void* buffer, int n) {
    char* to = static_cast<char*>(buffer);
    int done = 0;
    lock();
    for (;;) {
        if (m_available > 0 && done < n) {
            const int k = n - done < m_available ? n - done : m_available;
            const int at = m_readOffset;
            unlock();
            copyOut(to + done, at, k);
            lock();
            m_readOffset = at + k < m_capacity ? at + k : at + k - m_capacity;
            done += k;
            m_available -= k;
            m_free += k;
        }
        const bool finished = done >= n || (m_available == 0 && m_openEnds != 2);
        // A writer asleep is woken when there is the room it waits for, and always before
        // this side sleeps itself; its signal goes once the lock is released, which the
        // writer takes first thing.
        bool wake = false;
        if (m_writerWaiting && (m_free >= wakeAt(m_writerWants) || !finished)) {
            m_writerWaiting = 0;
            wake = true;
        }
        const bool sleep = !finished && m_available == 0;
        if (sleep) {
            m_readerWaiting = 1;
            m_readerWants = n - done;
        }
        unlock();
        if (wake) m_writerWake.wake();
        if (finished) break;
        if (sleep) m_readerWake.lock();
        lock();
    }
    return done;
}

int FLmpbuf::write(const void* buffer, int n) {
    const char* from = static_cast<const char*>(buffer);
    int done = 0;
    lock();
    for (;;) {
        if (m_free > 0 && done < n) {
            const int k = n - done < m_free ? n - done : m_free;
            const int at = m_writeOffset;
            unlock();
            copyIn(at, from + done, k);
            lock();
            m_writeOffset = at + k < m_capacity ? at + k : at + k - m_capacity;
            done += k;
            m_available += k;
            m_free -= k;
        }
        const bool finished = done >= n || (m_free == 0 && m_openEnds != 2);
        // A reader asleep is woken when there is what it waits for, which a full ring always
        // holds; its signal goes once the lock is released.
        bool wake = false;
        if (m_readerWaiting && m_available >= wakeAt(m_readerWants)) {
            m_readerWaiting = 0;
            wake = true;
        }
        const bool sleep = !finished && m_free == 0;
        if (sleep) {
            m_writerWaiting = 1;
            m_writerWants = n - done;
        }
        unlock();
        if (wake) m_readerWake.wake();
        if (finished) break;
        if (sleep) m_writerWake.lock();
        lock();
    }
    return done;
}

int FLmpbuf::close() {
    lock();
    int left = -1;
    if (m_openEnds > 0) {
        left = --m_openEnds;
        if (m_readerWaiting) {
            m_readerWaiting = 0;
            m_readerWake.unlock();
        }
        if (m_writerWaiting) {
            m_writerWaiting = 0;
            m_writerWake.unlock();
        }
    }
    unlock();
    return left;
}

int FLmpipe::read(void* buffer, int n) {
    if (m_direction != 0 || !m_buf) {
        std::fputs("internal error: reading on a write only mpipe\n", stderr);
        return -1;
    }
    return m_buf->read(buffer, n);
}

int FLmpipe::write(const void* buffer, int n) {
    if (m_direction != 1 || !m_buf) {
        std::fputs("internal error: writing on a read only mpipe\n", stderr);
        return -1;
    }
    return m_buf->write(buffer, n);
}

int FLmpipe::close() {
    if (m_buf && m_buf->close() == 0) delete m_buf;
    m_buf = nullptr;
    return 0;
}
