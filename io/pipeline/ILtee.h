// The fan-out of a line operator S that feeds more than one consumer. Consumer 0 is the
// operator whose input is the tee itself; consumers 1 to nbranch read through branches.
// The tee pulls each line of S once, keeps it in a window until every consumer has read or
// skipped it, and hands each consumer the columns of its own region. Lines no consumer
// reads are skipped on S, not read.
//
// All reading and skipping is serialised by the tee's lock, so consumers may be pulled from
// different threads. Region requests and resets happen during initialisation, which runs
// on one thread.
#pragma once

#include "FLarray.h"
#include "FLsema.h"
#include "ILfx.h"

class ILbranch;

// One buffered line; records are pooled and reused with their buffers.
struct ILtline {
    ILtline* next;
    ILtline* pred;
    ILline line; // one line of S's region
    int reads;   // consumers done with it
    int filled;  // its data has been read from S

    ILtline() : next(nullptr), pred(nullptr), line{nullptr, nullptr, nullptr}, reads(0), filled(0) {}
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
};

class ILtee : public ILfx {
public:
    // Attaches a tee to S, which must have an output: the tee takes S's place as the input
    // of that output.
    explicit ILtee(ILfx* source);
    ~ILtee() override;

    // A new branch, numbered nbranch.
    ILbranch* addbranch();
    // Removes a branch; the last one takes its number. 0, or -1 when it is not a branch of
    // this tee.
    int delbranch(ILfx* branch);

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int init_child();
    int readline(ILline* line) override { return readline(line, 0); }
    int skipline(int n) override { return skipline(n, 0); }
    int readline(ILline* line, int consumer);
    int skipline(int n, int consumer);
    int flush() override;
    ILfx* instanciate() override;
    ILfx* getlink(int n) override;
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    void reset();

    ILbranch* branch(int i) const { return branches[unsigned(i - 1)]; }

    int nbranch;
    FLsema mutex;
    ILroi merged;
    int pending;
    int precount;
    int added;
    int flushed;
    int first;
    int nextline;
    int* positions; // nbranch + 1 entries; null until the first read of a frame
    ILtline** window;
    int wcount, wcapacity;
    ILtline* spare;
    FLparray<ILbranch*> branches;

private:
    // The consumer's operator (null for consumer 0 when the tee has no output).
    ILfx* consumer(int i) const;
    // The first access of a frame: late initialisation, positions, window start.
    int begin(bool reading);
    int addline(int fill);
    void delline();
    // Reads lines 0 to k of the window that are not filled yet, in order.
    int fill(int k);
    // Drops the oldest lines every consumer is done with.
    int drop();

    // Consumers taking part in this frame, read at the first access; those that do not
    // count in precount instead.
    unsigned char* m_joined;
    int* m_ends; // the line after each consumer's region
};
