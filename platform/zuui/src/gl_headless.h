// The headless GL contexts of the top-level windows, for the toolkit's own use: making a
// window's context current, its framebuffer and log, text drawn in the fixed font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZuiWin;

// Makes the window's context current on this thread, its framebuffer sized to the window.
void zuiGLMakeCurrent(ZuiWin* win);
// Drops a window's context (the window goes).
void zuiGLForget(const ZuiWin* win);
// The window's framebuffer, RGBA rows from the bottom; false when it has none.
bool zuiGLFrame(const ZuiWin* win, std::vector<uint8_t>& rgba, int& w, int& h);
// One pixel of the framebuffer (lower-left origin) as RGBA; false outside it.
bool zuiGLPixel(const ZuiWin* win, int x, int y, uint8_t* rgba);
std::string zuiGLLog(const ZuiWin* win);
// Text at a point of the current context, in the current colour (logged).
void zuiGLText(const char* text, float x, float y);
// A point marker of an overlay (a point in image units, its style and its label or null):
// logged as one MARKER record.
void zuiGLMarker(int style, float x, float y, const char* label);
// Called by glFlush: the event source notes drawing activity.
void zuiGLFlushed();
// Points the GL table at the headless recorder (a display back end points it at GL).
void zuiGLUseHeadless();
