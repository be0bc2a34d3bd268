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

void FLmpbuf::readn(char* to, int n) {
    if (m_readOffset + n < m_capacity) {
        std::memcpy(to, m_ring + m_readOffset, size_t(n));
        m_readOffset += n;
    } else {
        int first = m_capacity - m_readOffset;
        std::memcpy(to, m_ring + m_readOffset, size_t(first));
        std::memcpy(to + first, m_ring, size_t(n - first));
        m_readOffset = n - first;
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

int FLmpbuf::read(void* buffer, int n) {
    char* to = static_cast<char*>(buffer);
    int done = 0;
    lock();
    for (;;) {
        if (m_available > 0 && done < n) {
            int k = n - done < m_available ? n - done : m_available;
            readn(to + done, k);
            done += k;
            m_available -= k;
            m_free += k;
        }
        const bool finished = done >= n || m_openEnds != 2;
        // A writer asleep is woken when there is the room it waits for, and always before
        // this side sleeps itself.
        if (m_writerWaiting && (m_free >= wakeAt(m_writerWants) || !finished)) {
            m_writerWaiting = 0;
            m_writerWake.unlock();
        }
        if (finished) break;
        m_readerWaiting = 1;
        m_readerWants = n - done;
        unlock();
        m_readerWake.lock();
        lock();
    }
    unlock();
    return done;
}

int FLmpbuf::write(const void* buffer, int n) {
    const char* from = static_cast<const char*>(buffer);
    int done = 0;
    lock();
    while (done < n) {
        if (m_free > 0) {
            int k = n - done < m_free ? n - done : m_free;
            int first = m_capacity - m_writeOffset;
            if (k < first) {
                std::memcpy(m_ring + m_writeOffset, from + done, size_t(k));
                m_writeOffset += k;
            } else {
                std::memcpy(m_ring + m_writeOffset, from + done, size_t(first));
                std::memcpy(m_ring, from + done + first, size_t(k - first));
                m_writeOffset = k - first;
            }
            done += k;
            m_available += k;
            m_free -= k;
        }
        const bool finished = done >= n || (m_free == 0 && m_openEnds != 2);
        // A reader asleep is woken when there is what it waits for, which a full ring always
        // holds.
        if (m_readerWaiting && m_available >= wakeAt(m_readerWants)) {
            m_readerWaiting = 0;
            m_readerWake.unlock();
        }
        if (finished) break;
        if (m_free == 0) {
            m_writerWaiting = 1;
            m_writerWants = n - done;
            unlock();
            m_writerWake.lock();
            lock();
        }
    }
    unlock();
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
