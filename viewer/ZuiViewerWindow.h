// The flipbook viewer's window and drawing interface, in the style of the old immediate
// window libraries, on the widget toolkit: windows, device events read from the toolkit's
// queue with a value, valuators, pixel rectangles with a zoom, stippled closed lines, boxes,
// and the title painted in the window. Only the display thread calls it. Each display has a
// window of its own: winopen answers its id, winset makes it current, and the redraw and
// focus devices carry the id of their window as value.
#pragma once

#include "zuui.h"

#include <string>

// A flipbook window: a toolkit window whose repaint requests also reach the viewer as a
// redraw device event.
class ZuiWin2 : public ZuiWin {
public:
    ~ZuiWin2() override;
    void damage() override;
    void damageLLDim(int x, int y, int w, int h) override;
    // Hands the window's context to its drawing child and sets the GL state the viewer
    // draws with.
    void init();
    void swap() {}
    // The window's id for the device values (1 for the first window opened) and its title.
    long id = 0;
    std::string titleText;
};

// The flipbook's event source: toolkit messages read as device codes.
class ZuiEvSrc2 : public ZuiEvSrc {
public:
    // The viewer's own message kinds: a redraw request, and the input focus.
    enum { Redraw = 74565, Focus = 74566 };
    ZuiEvSrc2() : ZuiEvSrc(nullptr) { setReadsOwnQueue(true); }
    ~ZuiEvSrc2() override;
    // The device code of the message at the head of the queue without taking it (0 when
    // none); the first call queues a redraw request and a focus event.
    long qtest();
    // Takes the head message, waiting for one; its device code, with its value in *value.
    long qread(short* value);
    // The device code of a message and its value.
    long cnvType(ZuiMsg* msg, short* value);
    int started = 0;

private:
    bool queueEmpty();
    int m_motion = 0;
    friend long getvaluator(short);
};

// The window interface.
long getgdesc(long what);
void foreground();
void RGBmode();
void glcompat(long, long);
void gconfig();
void winconstraints();
void singlebuffer();
void doublebuffer();
void swapbuffers();
void qdevice(int);
void winset(long);
void flushWinTitle();
void prefposition(long x1, long x2, long y1, long y2);
void noborder();
long winopen(const char* name);
void winclose(long);
long winget();
void getorigin(long* x, long* y);
void getsize(long* w, long* h);
void wintitle(const char* text);
void reshapeviewport();
void ortho2(float left, float right, float bottom, float top);
void frontbuffer(int);
void backbuffer(int);
void rectzoom(float x, float y);
void pixmode(long mode, long value);
void lrectwrite(short x1, short y1, short x2, short y2, const void* pixels);
void cpack(unsigned int color);
void clear();
void sboxfi(int x1, int y1, int x2, int y2);
void deflinestyle(unsigned short n, unsigned int pattern);
void setlinestyle(unsigned short n);
void bgnclosedline();
void v2i(const long* v);
void endclosedline();
void paintTitle();
void sginap(long ticks);
long qtest();
long qread(short* value);
long getvaluator(short device);
// The current window (winset) and the event source of the interface (null when none).
ZuiWin2* viewerWindow();
ZuiEvSrc2* viewerEvSrc();
