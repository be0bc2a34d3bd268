// The fan-out: region requests merged into one initialisation of the shared input, and a
// window of buffered lines that every consumer reads from at its own pace.
#include "ILtee.h"

#include "FLmem.h"
#include "ILbranch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Created on first use and not deleted, so a line can still be handed back while other static
// objects are being destroyed.
FLmem* linePool() {
    static FLmem* pool = new FLmem(sizeof(ILtline), 32);
    return pool;
}

// The three sample buffers are released with free(), so whatever fills r->line must allocate them
// with malloc. The delete returns only the record to the line pool.
void freeline(ILtline* r) {
    std::free(r->line.color);
    std::free(r->line.z);
    std::free(r->line.aux);
    delete r;
}

} // namespace

// A throwing operator new must not return null, because the constructor would then run on a null
// pointer; the pool's failure therefore becomes bad_alloc.
void* ILtline::operator new(size_t size) {
    void* p = linePool()->alloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void ILtline::operator delete(void* p, size_t size) {
    linePool()->free(p, size);
}

// Splices the tee between S and its consumer. The old S->output is saved in the tee's own output
// before S->output is overwritten; swapping the two would lose the consumer. The description is
// copied from S, so consumers see the same image through the tee.
ILtee::ILtee(ILfx* s)
    : nbranch(0), merged{0, 0, 0, 0}, pending(1), precount(0), added(0), flushed(0), first(0),
      nextline(0), positions(nullptr), window(nullptr), wcount(0), wcapacity(0), spare(nullptr),
      m_joined(nullptr), m_ends(nullptr) {
    fxtype = IL_TEE;
    islink = 1;
    s->tee = this;
    output = s->output;
    if (output) {
        output->input = this;
        // A consumer that already took S as its link in this pass now reaches S through
        // the tee, so its region request is merged with the others.
        if (output->link == s) output->link = this;
    }
    input = s;
    s->output = this;
    desc = s->desc;
    if (s->tree) settree(s->tree);
    reset();
}

// Buffered lines go first, then the branches from the last one down, so that delbranch has no
// numbers to move. The loop relies on each branch taking itself off the array as it is deleted,
// and stops when the count does not drop.
ILtee::~ILtee() {
    reset();
    while (nbranch > 0) {
        unsigned before = branches.count();
        delete branches[before - 1];
        if (branches.count() == before) break; // not ours: delbranch has said so
    }
    branches.clear();
    delete[] window;
    window = nullptr;
    if (input && input->tee == this) input->tee = nullptr;
}

// The count goes up before reset(), which derives the number of awaited region requests from it.
// Any lines buffered for the current frame are discarded, so branches are to be added between
// frames. Branch n is stored at index n - 1.
ILbranch* ILtee::addbranch() {
    nbranch++;
    reset();
    ILbranch* b = new ILbranch(this, nbranch);
    branches.append(b);
    return b;
}

// Unregisters the branch without deleting it. The search yields a number from 1, with 0 meaning
// not found. With branches 1, 2 and 3, removing 1 moves branch 3 into its place and renumbers it
// 1.
int ILtee::delbranch(ILfx* b) {
    int k = 0;
    for (int j = int(branches.count()); j > 0 && !k; j--)
        if (branches[unsigned(j - 1)] == b) k = j;
    if (!k) {
        std::fprintf(stderr, "internal error: N-link %lx not found\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)));
        return -1;
    }
    int last = int(branches.count());
    if (k != last) {
        ILbranch* moved = branches[unsigned(last - 1)];
        branches.set(unsigned(k - 1), moved);
        moved->index = k;
    }
    branches.setcount(unsigned(last - 1));
    nbranch--;
    reset();
    return 0;
}

ILfx* ILtee::instanciate() {
    return addbranch();
}

ILfx* ILtee::getlink(int n) {
    return input ? input->getlink(n) : nullptr;
}

// Returns the tee to the state before a frame: null positions make the next read or skip call
// begin(), and pending counts all consumers again. Spare lines are freed too, since their buffers
// were made for the input's previous region. The window array itself is kept with its capacity.
void ILtee::reset() {
    delete[] positions;
    positions = nullptr;
    delete[] m_joined;
    m_joined = nullptr;
    delete[] m_ends;
    m_ends = nullptr;
    for (int j = 0; j < wcount; j++) freeline(window[j]);
    wcount = 0;
    while (spare) {
        ILtline* next = spare->next;
        freeline(spare);
        spare = next;
    }
    nextline = first = 0;
    pending = nbranch + 1;
    added = 0;
    flushed = 0;
}

int ILtee::initFX(float) {
    if (input) desc.timedep = input->desc.timedep;
    reset();
    return 0;
}

ILfx* ILtee::consumer(int i) const {
    return i == 0 ? output : static_cast<ILfx*>(branch(i));
}

// Collects the consumers' regions and initialises the input once, when the last consumer of this
// pass has asked. With two branches and one consumer out of the pass, pending starts at 3 and
// unjoined is 1: the first request leaves 2 and waits, the second leaves 1, which becomes
// precount. The result is 1 both while waiting and after success; -1 means failure.
int ILtee::initROI(ILroi* roi) {
    if (added > 0) {
        std::fprintf(stderr, "internal error: late initialization\n");
        return -1;
    }
    if (pending == 0) {
        std::fprintf(stderr, "T-ROI: too many initializations\n");
        return 1;
    }
    int joined = 0;
    for (int i = 0; i <= nbranch; i++) {
        ILfx* c = consumer(i);
        if (c && c->pass == pass) joined++;
    }
    int unjoined = nbranch + 1 - joined;
    bool firstrequest = pending > nbranch;
    // The first request replaces the union left from the previous frame; merging into it would
    // keep old regions alive.
    if (firstrequest)
        merged = *roi;
    else
        merged.r_union(roi);
    pending--;
    if (pending > unjoined) return 1;
    if (!firstrequest) *roi = merged;
    precount = pending;
    pending = 0;
    return init_child() == 0 ? 1 : -1;
}

// Uses the tee's own time and pass number, after the input has had the chance to adjust the merged
// region.
int ILtee::init_child() {
    if (!input) return -1;
    input->validROI(&merged);
    return input->init(desc.time, &merged, pass) == 0 ? 0 : -1;
}

// Every consumer may flush the tee, but the input side is flushed only once per frame; later calls
// return 0 until reset() clears the mark.
int ILtee::flush() {
    mutex.lock();
    int rc = 0;
    if (!flushed) {
        flushed = 1;
        rc = ILfx::flush();
    }
    mutex.unlock();
    return rc;
}

// ---- reading ------------------------------------------------------------------------------

int ILtee::begin(bool reading) {
    if (!input) return -1;
    if (pending != 0) {
        // Not every consumer sent its region: the input is initialised for those that did,
        // or for the whole image when none did.
        if (reading) precount = pending;
        // No consumer has asked, so merged holds nothing valid for this frame.
        if (pending > nbranch) merged = ILroi{0, 0, desc.width, desc.height};
        if (init_child() != 0) return -1;
        pending = 0;
    }
    int n = nbranch + 1;
    positions = new int[unsigned(n)];
    m_joined = new unsigned char[unsigned(n)];
    m_ends = new int[unsigned(n)];
    for (int i = 0; i < n; i++) {
        ILfx* c = consumer(i);
        positions[i] = c ? c->desc.roi.y : 0;
        m_ends[i] = c ? c->desc.roi.y + c->desc.roi.h : 0;
        m_joined[i] = c && c->pass == pass;
    }
    const ILroi& in = input->desc.roi;
    first = in.y;
    if (!reading) {
        // Lines above every consumer's first line are skipped on the input at once.
        int lowest = -1;
        for (int i = 0; i < n; i++)
            if (m_joined[i] && (lowest < 0 || positions[i] < lowest)) lowest = positions[i];
        if (lowest > in.y) {
            if (input->skipline(lowest - in.y) != 0) return -1;
            first = lowest;
        }
    }
    nextline = first;
    return 0;
}

// The input delivers lines in order only, so a line that was added by a skip must be read before
// any later one. As a result the filled lines always form the front part of the window.
int ILtee::fill(int k) {
    for (int j = 0; j <= k; j++) {
        if (window[j]->filled) continue;
        if (ILfx::readline(&window[j]->line) != 0) return -1;
        window[j]->filled = 1;
    }
    return 0;
}

// Appends a record for line nextline. The window grows as far as the fastest consumer runs ahead
// of the slowest: 4 entries at first, then 8 when the fifth line is needed.
int ILtee::addline(int filled) {
    added++;
    int k = nextline - first;
    int number = nextline++;
    if (k >= wcapacity) {
        int capacity = wcapacity ? k + 4 : 4;
        ILtline** grown = new ILtline*[unsigned(capacity)];
        if (wcount) std::memcpy(grown, window, sizeof(ILtline*) * unsigned(wcount));
        delete[] window;
        window = grown;
        wcapacity = capacity;
    }
    ILtline* r = spare;
    if (r) {
        spare = r->next;
    } else {
        r = new ILtline;
        input->getbuffers(&r->line, 0);
    }
    // Consumers that do not read this frame, and those whose region starts below this line
    // or ends above it, are done with it already.
    r->reads = precount;
    for (int i = 0; i <= nbranch; i++)
        if (m_joined[i] && (positions[i] > number || number >= m_ends[i])) r->reads++;
    r->filled = 0;
    r->next = r->pred = nullptr;
    window[k] = r;
    wcount = k + 1;
    return filled ? fill(k) : 0;
}

// Stops at the first line still wanted; finished lines behind it wait, because the input can only
// advance in order. Dropped records keep their buffers on the spare list for addline().
int ILtee::drop() {
    while (wcount > 0 && window[0]->reads > nbranch) {
        ILtline* r = window[0];
        // The input advances one line per buffered line, in order.
        if (!r->filled && ILfx::skipline(1) != 0) return -1;
        r->next = spare;
        spare = r;
        first++;
        wcount--;
        std::memmove(window, window + 1, sizeof(ILtline*) * unsigned(wcount));
    }
    return 0;
}

int ILtee::readline(ILline* line, int i) {
    mutex.lock();
    int rc = -1;
    if ((positions || begin(true) == 0) && i >= 0 && i <= nbranch) {
        rc = 0;
        while (rc == 0 && positions[i] >= nextline) rc = addline(1);
        // The line is there but may be unfilled, when another consumer's skip added it.
        int k = positions[i] - first;
        if (rc == 0 && (k < 0 || k >= wcount)) rc = -1; // a line every consumer had passed
        if (rc == 0 && !window[k]->filled) rc = fill(k);
        const ILfx* c = consumer(i);
        const ILdesc& in = input->desc;
        // Offset of the consumer's first column within the buffered line. An input region starting
        // at x 10 and a consumer at x 30 give 20, which is byte 80 for one byte per sample. A
        // region reaching outside the input's is refused.
        int d = c ? c->desc.roi.x - in.roi.x : -1;
        int w = c ? c->desc.roi.w : 0;
        if (rc == 0 && (d < 0 || d + w > in.roi.w)) rc = -1;
        if (rc == 0) {
            const ILline& src = window[k]->line;
            size_t pixel = size_t(in.bytes) * 4, aux = size_t(in.auxcount) * size_t(in.auxbytes);
            if (line->color && src.color)
                std::memcpy(line->color, static_cast<char*>(src.color) + size_t(d) * pixel,
                            size_t(w) * pixel);
            if (line->z && src.z) std::memcpy(line->z, src.z + d, size_t(w) * sizeof(float));
            if (line->aux && src.aux)
                std::memcpy(line->aux, static_cast<char*>(src.aux) + size_t(d) * aux,
                            size_t(w) * aux);
            // Counted only after the copy, since drop() may recycle this line's buffers for the
            // next one.
            window[k]->reads++;
            positions[i]++;
            rc = drop();
        }
    }
    mutex.unlock();
    return rc;
}

// Adds missing lines without reading them, so data is fetched only if another consumer reads that
// line. Each line is counted separately because consumers may finish with neighbouring lines at
// different times.
int ILtee::skipline(int n, int i) {
    mutex.lock();
    int rc = -1;
    if ((positions || begin(false) == 0) && i >= 0 && i <= nbranch) {
        rc = 0;
        for (int s = 0; s < n && rc == 0; s++) {
            while (rc == 0 && positions[i] >= nextline) rc = addline(0);
            int k = positions[i] - first;
            if (rc == 0 && (k < 0 || k >= wcount)) rc = -1;
            if (rc != 0) break;
            window[k]->reads++;
            positions[i]++;
            rc = drop();
        }
    }
    mutex.unlock();
    return rc;
}
