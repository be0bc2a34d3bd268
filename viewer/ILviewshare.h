// The flipbook's frame store: a display (ILviewshare) keeps every frame its viewer renders
// as an ILstore of 8-bit R, G, B, A lines (R, G, B when packed), with the low bytes of
// 16-bit samples, the depth and the compare image beside them. Lines arrive from the
// rendering thread one at a time (addline); the display thread reads the stores to draw
// them. This file holds the stores, the acceptance of lines, the channel views, the zoom
// levels, the title and the pixel read-out.
#pragma once

#include "FLsema.h"
#include "ILdesc.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ILfield;

// Pixel memory of a kept frame: n zeroed values of T. Large blocks are mapped pages of the
// system, so that a new frame's memory is zero without a pass over it. A block given back (a store
// remade at another size, dropped or deleted) is kept, up to a bound, and the next frame needing a
// block of its size takes it again, cleared; otherwise a helper thread has blocks of the sizes
// asked for lately mapped and touched in ahead of the frames that take them (ILframememory.cpp).
template <class T> class ILframeMemory {
public:
    ILframeMemory() = default;
    ~ILframeMemory() { clear(); }
    ILframeMemory(const ILframeMemory&) = delete;
    ILframeMemory& operator=(const ILframeMemory&) = delete;

    // n values of `value` (0 for memory taken anew or again); an n of 0 frees the block.
    void assign(size_t n, T value);
    void clear();

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
};

// No more frames for now: the frame memory's helper ends and gives the blocks it made ready
// back to the system (the next frame starts it again).
void ilFrameMemoryDone();
// Bytes of the blocks made ready and not yet taken.
size_t ilFrameMemoryReady();

// The image name of a header field list: the "NAM" text with everything up to the last
// '/' (else the last '\') removed; empty when there is none.
std::string ilImageName(const ILfield* fields);

class ILstore {
public:
    // Prepares the store for a frame. The pixel memory is kept (cleared unless keep) when
    // size and bytes are unchanged, else made anew; the channel view is dropped.
    void init(int width, int height, int bytes, float time, int unused, int hascompare,
              const ILroi* dod, int keep);

    std::string name, comparename;
    float time = 0;
    int width = 0, height = 0, bytes = 0;
    ILroi dod = {0, 0, 0, 0};
    int altmode = 5;  // channel view alt shows; 5 none
    int altdone = -1; // channel view alt was computed for; -1 none
    int stride = 0;   // bytes per stored line
    ILframeMemory<uint8_t> colour;
    ILframeMemory<uint32_t> alt;
    ILframeMemory<uint8_t> compare;
    ILframeMemory<float> depth;
    float zmin = 3.4028235e38f, zmax = 1.1754944e-38f;
    ILframeMemory<uint8_t> low;
    int packed = 0;
    int stored = 0, drawn = 0;
    int changed = 0;

    // Remakes the grey words of line y for the channel view mode (0 G, 1 B, 2 A, 3 R,
    // 4 luminance).
    void greyline(int y, int mode);
};

// The display's clock: milliseconds of a monotonic clock, and a sleep. Tests put in a
// clock they step, so the timing cases give the same result on any machine.
struct ILviewclock {
    virtual ~ILviewclock() = default;
    virtual int64_t now();
    virtual void sleep(int ms);
};

class ILviewshare : public FLsema {
public:
    ILviewshare();
    ~ILviewshare();

    // Selects (or makes) the store of the frame about to arrive. In monitor mode every
    // frame reuses the first store and keeps its pixels until they are overwritten.
    int settime(float time, int width, int height, int bytes, int hascompare, const ILroi* dod,
                const char* name, const char* comparename);
    // Takes one line of the filling store: colour in the native order alpha, blue, green,
    // red of the frame's sample type, the compare line in 8 bits, depth floats; any may be
    // null. 0 accepted; -1 refused (no window, or the store is full).
    int addline(const void* colour, const void* comparecolour, const float* depth);
    // Shows the store of exactly that time; "ds = 0" when it has no pixels.
    void setdisplay(float time);
    // Sets the channel view: grey words for the stored lines of the shown store.
    void setalt(int mode, int lock);

    // Playback timing: the timer restarts; the stores to step now (0: not due yet; the
    // frames dropped to keep time are counted in). Not playing or paused: 1.
    void init_sequence_timer();
    int get_sequence_steps();
    // Steps n stores forward (backward); n = -1 takes the count from the timer and follows
    // endmode at the ends, any other count starts from scrubstore and stops at the end.
    // True when the shown store changed.
    bool nextstore(int n);
    bool prevstore(int n);
    // The clock of every display (a monotonic one unless a test sets its own).
    static ILviewclock* clock;

    // ---- the display and its thread ----
    // Starts showing: takes the display lock (the display thread releases it once the
    // window is open), prepares the store of the first frame, and starts the display
    // thread when none runs. 0.
    int run(float time, int width, int height, int bytes, int hascompare, const ILroi* dod,
            const char* name, const char* comparename);
    // The display thread's body; run starts one for all the displays.
    void init();
    // The display whose window has that id, or null; any display with a window, or null.
    static ILviewshare* find(long window);
    static ILviewshare* anyopen();
    // One input event for this display: the input table (the display thread handles the
    // focus and redraw devices, 39 and 40, itself). This display, or null once it closed.
    ILviewshare* input(long device, short value);
    // One pass over the displays without input; true when it did anything.
    static bool idle();
    // This display's part of the pass: the window opened when wanted, the frame of the
    // latest time selected, new lines drawn (at most every latency ms until the frame is
    // complete), a playback step, a deferred redraw.
    bool pass();
    // Opens this display's window and releases the lock run took.
    void openwindow();
    // Closes the window and lets the display go (deleted with its last reference).
    void close();
    // Title or read-out into the window's title.
    void resetwintitle();
    void displayinfo(int x, int y);
    // One more or one less reference; the display is deleted at 0.
    void ref();
    void unref();
    // Called when the last display closed (by default the process ends with status 0).
    static void (*lastclosed)();
    // Set once the last display closed: the display thread ends.
    static std::atomic<bool> timeToDie;

    // Draws the shown store in the display's window: lines > 0 draws the stored lines from
    // drawn up to that count, 0 everything with black round the image.
    void draw(int lines, const ILroi* region);

    // The zoom level's factor: L:1 for L >= 1, 1:(2 - L) below.
    static float zoomof(int level);
    void setzoomlevel(int level);
    // The title text of the shown store into title.
    void makename();
    // Image pixel under a window position of a W x H window, clamped to the image.
    void pickpixel(int& x, int& y, int winw, int winh) const;
    // The read-out text of the pixel under a window position.
    std::string readout(int x, int y, int winw, int winh) const;

    int window = 0;
    std::vector<ILstore*> stores;
    ILstore* filling = nullptr;
    ILstore* shown = nullptr;
    int wantwindow = 0;
    int endmode = 0;
    int infomode = 0;
    int panx = 0, pany = 0;
    int zoomlevel = 1;
    float zoom = 1.0f;
    int paused = 0, direction = 0;
    std::string basename, title;
    float time = 0, showntime = 0;
    int64_t start = 0, savedstart = 0;
    int shownframes = 0, dueframes = 0, dropped = 0, saveddrops = 0, saveddue = 0, instep = 0;
    ILstore* scrubstore = nullptr;
    int fps = 24;
    float measured = 24;
    int dropmode = 0;
    int splitx = 32767, splity = 0;
    int comparemode = 0;
    int swap = 0;
    int blend = 0, blendstale = 1;
    int pickx = 0, picky = 0;
    int showbox = 0;
    int redraw = 0, redrawall = 0;
    int altmode = 5;
    FLsema linelock;
    int monitor = 0, fullscreen = 0, noalpha = 0;
    int latency = 300;
    int64_t lastdraw = 0;
    int pressx = 0, pressy = 0, presspanx = 0, presspany = 0;
    int scrubx = 0;
    int infox = 0, infoy = 0;
    int dblbuf = 0;
    int refcount = 0;
    // What a held left button does: 0 nothing, 1 read-out, 2 scrub, 3 split pick; a held
    // middle or right button pans.
    int leftdrag = 0, panning = 0;

private:
    void drawlocked(int lines, const ILroi* region);
    int takeline(const void* colour, const void* comparecolour, const float* depth);
    // After an action that changes what is shown: draws now, or later when the frame is
    // still arriving; nothing while playing (playback redraws).
    void redrawsoon();
    void restartOrRedraw();
    // The pointer in window coordinates.
    void pointer(int& x, int& y) const;
    bool move(int n, int sense);
    // Image columns [x0, x1) of rows [y0, y1) of an image of pixelBytes (3 or 4) per pixel
    // and rowBytes per row, where they land in the window, clipped to it.
    void drawblock(const uint8_t* pixels, int pixelBytes, int rowBytes, int x0, int x1, int y0,
                   int y1, int winw, int winh, std::vector<uint8_t>& scratch);
};
