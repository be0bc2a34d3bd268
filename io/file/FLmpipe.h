// The memory pipe: a ring buffer shared by exactly two threads, a reader and a writer, each
// holding one end (FLmpipe). Converters and URL drivers exchange streams with the caller's
// file object over it.
//
// The buffer's own lock guards its fields. Each side sleeps on its own wake-up signal, a
// lock made held, after setting its waiting flag and what it waits for under the buffer
// lock; the other side clears the flag under the buffer lock once it has made that much data
// or room (half the ring at most), and in any case before it sleeps itself, and frees the
// signal right after releasing the buffer lock, and signals it outside the signal's own
// mutex too (FLsema::wake), so that the side woken finds neither lock held and does not
// sleep again on one. Closing an end wakes both sides, under the buffer lock, since the side
// woken may then free the buffer. The bytes themselves are copied with the lock released: a
// side claims its bytes or room under the lock, copies, and publishes them under the lock
// again, so the other side finds the lock held only for those few steps.
#pragma once

#include "FLsema.h"

class FLmpbuf : public FLsema {
public:
    explicit FLmpbuf(int capacity);
    ~FLmpbuf();
    // false when the ring could not be allocated.
    bool valid() const { return m_ring != nullptr; }

    // Copies n bytes out, sleeping until they are there: fewer only when the writer closed.
    int read(void* buffer, int n);
    // Copies n bytes in, sleeping while the ring is full: fewer only when the reader closed.
    int write(const void* buffer, int n);
    // Closes one end: the ends still open, or -1 when none was.
    int close();

private:
    // Copy n bytes out of or into the ring at offset `at`, wrapping at its end; the caller
    // has claimed them and does not hold the lock.
    void copyOut(char* to, int at, int n) const;
    void copyIn(int at, const char* from, int n);
    // The data or room a side asleep waiting for `wanted` bytes is woken at.
    int wakeAt(int wanted) const;

    char* m_ring;
    int m_capacity;
    int m_readerWaiting;
    int m_readerWants; // bytes the reader asleep still waits for
    int m_available;
    int m_readOffset;
    int m_writerWaiting;
    int m_writerWants; // bytes the writer asleep still has to put in
    int m_free;
    int m_writeOffset;
    int m_openEnds;
    FLsema m_writerWake;
    FLsema m_readerWake;
};

class FLmpipe {
public:
    // An end of `buf`: direction 0 reads, 1 writes.
    FLmpipe(FLmpbuf* buf, int direction) : m_buf(buf), m_direction(direction) {}

    // As the buffer's; -1 with a message on the standard error stream in the wrong
    // direction or after close.
    int read(void* buffer, int n);
    int write(const void* buffer, int n);
    // Closes this end; the second end closed frees the buffer. 0.
    int close();

private:
    FLmpbuf* m_buf;
    int m_direction;
};
