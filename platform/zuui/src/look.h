// The look of plain widgets on a display and the texts widgets show (look.cpp).
#pragma once

#include <string>
#include <vector>

class ZuiBackend;
class ZuiWidget;
class ZuiWin;

// The text cut to a width in the fixed font, ending in "..." when cut (cut tells).
std::string zuiFitText(const std::string& text, int width, bool* cut);

// The word a button shows for an image it cannot draw: "general/title.load.zui" is "load",
// "general/title.stowSqueezed.zui" "stow".
std::string zuiImageWord(const char* image);

// A text shown in a window: its widget, and its box in the window's coordinates.
struct ZuiWindowText {
    ZuiWidget* widget;
    std::string text;
    int x, y, w, h;
    bool backdrop;
};
// Every text the window's shown widgets show, clipped to the widgets above them, in tree
// order.
void zuiWindowTexts(ZuiWin* win, std::vector<ZuiWindowText>& out);
// The tree dump's section: each mapped window, then its texts with their boxes (nothing
// while no window is mapped).
std::string zuiLabelSection();
// On a display: outlines, buttons, fields and tab strips (before the widgets' own drawing);
// then every text (after it).
void zuiPaintPlain(ZuiWin* win);
void zuiPaintTexts(ZuiWin* win, ZuiBackend* b);
