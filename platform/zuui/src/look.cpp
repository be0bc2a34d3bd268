// How plain widgets look on a display, and the texts every widget shows. Images (".zui"
// names) are never loaded, so a button shows its label, else the name of its image, else its
// help; a text too long for its widget is cut with "..." (the whole text becoming the
// widget's help when it has none). Texts are clipped to the widget and every widget above
// it, so no two widgets' texts are drawn over each other unless the widgets themselves
// overlap; the tree dump lists every text with its box ([labels]), which the layout tests
// check.
#include "look.h"

#include "zuui.h"
#include "zuui_gl.h"
#include "zuui_panels.h"

#include "backend.h"

#include "ZuiPlug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string zuiFitText(const std::string& text, int width, bool* cut) {
    const int fits = std::max(0, width) / ZuiCharWidth;
    if (cut) *cut = false;
    if (int(text.size()) <= fits) return text;
    if (cut) *cut = true;
    if (fits <= 3) return std::string(size_t(std::max(0, fits)), '.');
    return text.substr(0, size_t(fits - 3)) + "...";
}

// The word an image name stands for: "general/title.load.zui" is "load",
// "general/title.stowSqueezed.zui" "stow", "general/undo.zui" "undo".
std::string zuiImageWord(const char* image) {
    if (!image || !*image) return "";
    const char* base = std::strrchr(image, '/');
    std::string w = base ? base + 1 : image;
    if (w.compare(0, 6, "title.") == 0) w.erase(0, 6);
    w = w.substr(0, w.find('.'));
    for (size_t i = 1; i < w.size(); i++)
        if (w[i] >= 'A' && w[i] <= 'Z') {
            w.resize(i);
            break;
        }
    return w;
}

namespace {

// A text centred vertically in a box, from its left edge plus a margin.
ZuiShownText lineIn(const std::string& text, int x, int h, int width) {
    ZuiShownText t{text, x, (h - ZuiLineHeight) / 2, int(text.size()) * ZuiCharWidth, ZuiLineHeight, false};
    (void)width;
    return t;
}

} // namespace

std::string ZuiButton::shownLabel() {
    std::string text = label().text();
    if (text.empty()) text = zuiImageWord(getNthPlug(ZuiPImage)->asString().text());
    if (text.empty()) text = getNthPlug(ZuiPHelp)->asString().text();
    return text;
}

void ZuiButton::shownTexts(std::vector<ZuiShownText>& out) {
    const std::string whole = shownLabel();
    if (whole.empty()) return;
    bool cut = false;
    const std::string text = zuiFitText(whole, width() - 2 * ZuiPad, &cut);
    if (cut && !getNthPlug(ZuiPHelp)->asString().text()[0]) setHelp(whole.c_str());
    if (!text.empty()) out.push_back(lineIn(text, ZuiPad, height(), width()));
}

void ZuiTField::shownTexts(std::vector<ZuiShownText>& out) {
    if (editing() == this) {
        // What is typed, from the first character shown, as much as the field holds.
        const int fits = std::max(0, (width() - 2 * xp) / ZuiCharWidth);
        const std::string shown = editText().substr(size_t(firstShown()), size_t(fits));
        if (!shown.empty()) out.push_back(lineIn(shown, xp, height(), width()));
        return;
    }
    const std::string whole = text().text();
    if (whole.empty()) return;
    const std::string text = zuiFitText(whole.substr(0, whole.find('\n')), width() - 2 * xp, nullptr);
    if (!text.empty()) out.push_back(lineIn(text, xp, height(), width()));
}

// ---------------------------------------------------------------------------------------
// Tabs

std::string ZuiTabber::tabTitle(ZuiWidget* panel) {
    if (ZuiTweekWin* t = dynamic_cast<ZuiTweekWin*>(panel)) {
        const char* title = t->getNthPlug(ZuiTweekWin::TitlePlug)->asString().text();
        if (*title) return title;
    }
    std::string name = panel->getWidgetName().text();
    if (name.empty()) {
        // A panel without a name is called by its class, without the toolkit's prefix.
        name = panel->className().text();
        if (name.compare(0, 3, "Zui") == 0) name.erase(0, 3);
    }
    return name;
}

void ZuiTabber::tabBoxes(std::vector<std::pair<int, int>>& boxes) {
    boxes.clear();
    const int n = widgetCount();
    if (!n) return;
    std::vector<int> want;
    int total = 0;
    for (int i = 0; i < n; i++) {
        want.push_back(int(tabTitle(widgetAt(i)).size()) * ZuiCharWidth + 4 * ZuiPad);
        total += want.back();
    }
    const int share = width() / n;
    int x = 0;
    for (int i = 0; i < n; i++) {
        const int w = total <= width() ? want[size_t(i)] : share;
        boxes.emplace_back(x, w);
        x += w;
    }
}

void ZuiTabber::shownTexts(std::vector<ZuiShownText>& out) {
    std::vector<std::pair<int, int>> boxes;
    tabBoxes(boxes);
    const int stripY = height() - StripHeight;
    for (size_t i = 0; i < boxes.size(); i++) {
        const std::string text = zuiFitText(tabTitle(widgetAt(int(i))), boxes[i].second - 4 * ZuiPad, nullptr);
        if (text.empty()) continue;
        out.push_back({text, boxes[i].first + 2 * ZuiPad, stripY + (StripHeight - ZuiLineHeight) / 2,
                       int(text.size()) * ZuiCharWidth, ZuiLineHeight, false});
    }
}

int ZuiTabber::event(ZuiMsg* msg) {
    if (msg->type != ZuiMsg::ButtonPress || msg->button() != 0 || msg->y < height() - StripHeight)
        return 0;
    std::vector<std::pair<int, int>> boxes;
    tabBoxes(boxes);
    for (size_t i = 0; i < boxes.size(); i++)
        if (msg->x >= boxes[i].first && msg->x < boxes[i].first + boxes[i].second) {
            showTab(int(i));
            damage();
            return 1;
        }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Collecting a window's texts

namespace {

struct Rect {
    int x0, y0, x1, y1; // [x0, x1) by [y0, y1)
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Rect cut(const Rect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Every shown widget below w with its box and its visible part, in window coordinates.
template <class Fn> void walk(ZuiWidget* w, int ox, int oy, const Rect& clip, Fn&& fn) {
    for (ZuiNode* c : w->getChildren()) {
        ZuiWidget* k = dynamic_cast<ZuiWidget*>(c);
        if (!k || !k->isVisible() || dynamic_cast<ZuiWin*>(k)) continue;
        const int x = ox + k->x(), y = oy + k->y();
        const Rect box{x, y, x + k->width(), y + k->height()};
        const Rect seen = box.cut(clip);
        if (seen.empty()) continue;
        fn(k, box, seen);
        walk(k, x, y, seen, fn);
    }
}

} // namespace

void zuiWindowTexts(ZuiWin* win, std::vector<ZuiWindowText>& out) {
    const Rect all{0, 0, win->width(), win->height()};
    walk(win, 0, 0, all, [&](ZuiWidget* k, const Rect& box, const Rect& seen) {
        std::vector<ZuiShownText> texts;
        k->shownTexts(texts);
        for (ZuiShownText& t : texts) {
            const Rect r{box.x0 + t.x, box.y0 + t.y, box.x0 + t.x + t.w, box.y0 + t.y + t.h};
            // A line that does not fit the visible part's height is not shown at all; one
            // that is too wide is cut.
            if (r.y0 < seen.y0 || r.y1 > seen.y1 || r.x0 >= seen.x1 || r.x1 <= seen.x0) continue;
            const int room = std::min(r.x1, seen.x1) - std::max(r.x0, seen.x0);
            std::string text = t.text;
            int x0 = r.x0;
            if (r.x0 < seen.x0) continue;
            if (room < t.w) text = zuiFitText(text, room, nullptr);
            if (text.empty()) continue;
            out.push_back({k, text, x0, r.y0, int(text.size()) * ZuiCharWidth, t.h, t.backdrop});
        }
    });
}

std::string zuiLabelSection() {
    // None while no window is shown.
    std::string out;
    for (ZuiWin* win : ZuiWin::windows()) {
        if (!win->isMapped()) continue;
        if (out.empty()) out = "[labels]\n";
        out += "window \"" + std::string(win->title().text()) + "\" " + std::to_string(win->x()) + "," +
               std::to_string(win->y()) + "," + std::to_string(win->width()) + "," +
               std::to_string(win->height()) + "\n";
        std::vector<ZuiWindowText> texts;
        zuiWindowTexts(win, texts);
        for (const ZuiWindowText& t : texts) {
            std::string q;
            for (char ch : t.text) {
                if (ch == '"' || ch == '\\') q += '\\';
                q += ch;
            }
            out += "  \"" + q + "\" " + std::to_string(t.x) + "," + std::to_string(t.y) + "," +
                   std::to_string(t.w) + "," + std::to_string(t.h) + " " + t.widget->className().text() +
                   " \"" + t.widget->getWidgetName().text() + "\"\n";
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Drawing on a display

namespace {

void frameRect(const Rect& r) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(float(r.x0) + 0.5f, float(r.y0) + 0.5f);
    glVertex2f(float(r.x1) - 0.5f, float(r.y0) + 0.5f);
    glVertex2f(float(r.x1) - 0.5f, float(r.y1) - 0.5f);
    glVertex2f(float(r.x0) + 0.5f, float(r.y1) - 0.5f);
    glEnd();
}

} // namespace

void zuiPaintPlain(ZuiWin* win) {
    const Rect all{0, 0, win->width(), win->height()};
    walk(win, 0, 0, all, [&](ZuiWidget* k, const Rect& box, const Rect& seen) {
        if (dynamic_cast<ZuiViewer*>(k)) return;
        if (ZuiTabber* t = dynamic_cast<ZuiTabber*>(k)) {
            // The strip: the current tab raised, the others flat.
            std::vector<std::pair<int, int>> boxes;
            t->tabBoxes(boxes);
            const int y0 = box.y1 - ZuiTabber::StripHeight;
            for (size_t i = 0; i < boxes.size(); i++) {
                const Rect r = Rect{box.x0 + boxes[i].first, y0, box.x0 + boxes[i].first + boxes[i].second, box.y1}.cut(seen);
                if (r.empty()) continue;
                if (int(i) == t->currentTab()) {
                    glColor3ub(70, 70, 78);
                    glRecti(r.x0, r.y0, r.x1, r.y1);
                }
                glColor3ub(120, 120, 130);
                frameRect(r);
            }
            return;
        }
        if (ZuiTweek* t = dynamic_cast<ZuiTweek*>(k); t && t->overflow() > 0) {
            // A panel whose rows scroll: the bar's track at its right edge, and the thumb
            // where the rows in view are among them all.
            const int H = box.y1 - box.y0, all = H + t->overflow();
            const int thumb = std::max(12, int(int64_t(H) * H / all));
            const int top = box.y1 - int(int64_t(H - thumb) * t->scroll() / t->overflow());
            const Rect track =
                Rect{box.x1 - ZuiTweek::ScrollBarWidth, box.y0, box.x1, box.y1}.cut(seen);
            const Rect knob =
                Rect{box.x1 - ZuiTweek::ScrollBarWidth + 1, top - thumb, box.x1 - 1, top}.cut(seen);
            glColor3ub(30, 30, 34);
            if (!track.empty()) glRecti(track.x0, track.y0, track.x1, track.y1);
            glColor3ub(120, 120, 130);
            if (!knob.empty()) glRecti(knob.x0, knob.y0, knob.x1, knob.y1);
            return;
        }
        if (dynamic_cast<ZuiContainer*>(k)) return;
        if (ZuiButton* b = dynamic_cast<ZuiButton*>(k)) {
            // A toggle that is on, or a button lit (a browser's selected entry).
            const bool on = (dynamic_cast<ZuiToggle*>(b) && static_cast<ZuiToggle*>(b)->state() != 0) ||
                            b->getNthPlug(ZuiPHighlight)->asInt() != 0;
            if (b->getNthPlug(ZuiPPress)->asInt() != 0 || dynamic_cast<ZuiToggle*>(b)) {
                if (on)
                    glColor3ub(60, 90, 130);
                else
                    glColor3ub(52, 52, 58);
                glRecti(seen.x0, seen.y0, seen.x1, seen.y1);
            }
            // A colour swatch shows its colour in its square.
            if (ZuiColorToggle* c = dynamic_cast<ZuiColorToggle*>(b)) {
                auto level = [c](int own) {
                    const float v = c->getNthPlug(c->ownPlug(own))->asFloat();
                    return static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
                };
                const Rect sq = Rect{box.x0 + ZuiPad, box.y0 + ZuiPad, box.x0 + ZuiPad + ZuiImageSize,
                                     box.y0 + ZuiPad + ZuiImageSize}.cut(seen);
                if (!sq.empty()) {
                    glColor3ub(level(ZuiColorToggle::Red), level(ZuiColorToggle::Green), level(ZuiColorToggle::Blue));
                    glRecti(sq.x0, sq.y0, sq.x1, sq.y1);
                }
            }
        } else if (ZuiSlider* sl = dynamic_cast<ZuiSlider*>(k)) {
            // The value's place between the minimum and the maximum (held to the ends): the
            // track filled up to it, and a light bar there.
            glColor3ub(16, 16, 18);
            glRecti(seen.x0, seen.y0, seen.x1, seen.y1);
            const float lo = sl->minPlug()->asFloat(), hi = sl->maxPlug()->asFloat();
            const float v = sl->valuePlug()->asFloat();
            const float t = hi != lo ? std::min(1.0f, std::max(0.0f, (v - lo) / (hi - lo))) : 0.0f;
            // Inside the frame at both ends: from the third column to the third from the right.
            const int at =
                box.x0 + 2 + int(std::lround(t * float(std::max(0, box.x1 - box.x0 - 5))));
            const Rect fill = Rect{box.x0 + 1, box.y0 + 3, at, box.y1 - 3}.cut(seen);
            if (!fill.empty()) {
                glColor3ub(60, 90, 130);
                glRecti(fill.x0, fill.y0, fill.x1, fill.y1);
            }
            const Rect knob = Rect{at - 1, box.y0 + 2, at + 2, box.y1 - 2}.cut(seen);
            if (!knob.empty()) {
                glColor3ub(200, 200, 210);
                glRecti(knob.x0, knob.y0, knob.x1, knob.y1);
            }
        } else if (ZuiTField* f = dynamic_cast<ZuiTField*>(k)) {
            // A field being edited is lighter, with its caret: a bar before the character
            // the next key puts in.
            const bool edited = ZuiTField::editing() == f;
            if (edited)
                glColor3ub(40, 44, 58);
            else
                glColor3ub(16, 16, 18);
            glRecti(seen.x0, seen.y0, seen.x1, seen.y1);
            if (edited) {
                const int cx =
                    box.x0 + ZuiTField::xp + (f->caret() - f->firstShown()) * ZuiCharWidth;
                const int cy = box.y0 + (f->height() - ZuiLineHeight) / 2;
                const Rect bar = Rect{cx - 1, cy, cx + 1, cy + ZuiLineHeight}.cut(seen);
                if (!bar.empty()) {
                    glColor3ub(240, 200, 80);
                    glRecti(bar.x0, bar.y0, bar.x1, bar.y1);
                }
            }
        }
        glColor3ub(110, 110, 118);
        if (box.x0 == seen.x0 && box.x1 == seen.x1 && box.y0 == seen.y0 && box.y1 == seen.y1)
            frameRect(box);
        else
            frameRect(seen);
    });
}

void zuiPaintTexts(ZuiWin* win, ZuiBackend* b) {
    std::vector<ZuiWindowText> texts;
    zuiWindowTexts(win, texts);
    for (const ZuiWindowText& t : texts)
        if (t.backdrop) {
            glColor3ub(0, 0, 0);
            glRecti(t.x - 2, t.y - 2, t.x + t.w + 2, t.y + t.h + 1);
        }
    glColor3ub(230, 230, 230);
    std::vector<ZuiTextAt> at;
    at.reserve(texts.size());
    for (const ZuiWindowText& t : texts) at.push_back({t.text.c_str(), float(t.x), float(t.y + 3)});
    b->drawTexts(at.data(), at.size());
}
