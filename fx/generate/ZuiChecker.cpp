// Checker: the board's sizes, the two rows, the strips copied from them, the inner Resize,
// and the script function (ZuiChecker.h).
#include "ZuiChecker.h"

#include "ZuiMath.h"
#include "ZuiPixels.h"
#include "ZuiResize.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Draws a checkerboard by building two master rows, one starting with a lit cell and one with an
// unlit cell, and copying one of them into each requested row. The board is laid out in
// whole-pixel cells, so its size can differ from the requested output, and an inner Resize brings
// it to the exact size. Evaluation is pulled through plugs: width and height fix the cell sizes,
// the identity follows from them, then the dod, then the row buffers, and last the output buffer.
// The cell sizes, the dod rectangle and the two rows are members shared by these steps, so serving
// pixels first pulls the plugs that fill them.
ZUI_DEFINE_NODE_CLASS(ZuiChecker, "Checker", ZuiIInput);

ZuiChecker::ZuiChecker() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    ZuiIPlug* board = getResOut();

    // _resOut -> Resize (output pixels, box filter, the exact output size) -> _Out.
    m_resize = new ZuiResize;
    m_resize->setParent(this);
    // The sizes connected below already include this node's pixel units, so the inner node works
    // at 1 rather than scaling them again.
    m_resize->getSettings()->xPixelUnit()->set(1.0f);
    m_resize->getSettings()->yPixelUnit()->set(1.0f);
    m_resize->getFilter()->set("box");
    m_resize->getXSize()->connect(getOutWidth());
    m_resize->getYSize()->connect(getOutHeight());
    m_resize->getIn()->connect(board);
    m_out->connect(m_resize->getOut());

    lockPlugs({board->cacheId(), board->width(), board->height(), board->bytes(),
               board->active(), board->dod(), board->oBuf(), board->bPixel(), board->bData(),
               board->timeRange()});
    // These edges decide what is recomputed after a change. The dod hangs on the identity alone,
    // which in turn covers the board's size, depth, cell sizes and pixel units.
    getOutWidth()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    getOutHeight()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    board->bytes()->addDependency(getBytes());
    board->width()->addDependencies({getWidth(), getXSize(), m_settings->xPixelUnit()});
    board->height()->addDependencies({getHeight(), getYSize(), m_settings->yPixelUnit()});
    board->cacheId()->addDependencies(
        {board->width(), board->height(), board->bytes(), getXSize(), getYSize(),
         m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    board->dod()->addDependency(board->cacheId());
    getBuffers()->addDependencies({board->dod(), board->bytes()});
    board->oBuf()->addDependencies({board->iBuf(), getBuffers(), board->cacheId()});
}

ZuiChecker::~ZuiChecker() {}

void ZuiChecker::sizes() {
    const float xu = m_settings->xPixelUnit()->asFloat(), yu = m_settings->yPixelUnit()->asFloat();
    const int xs = std::max(1, std::abs(getXSize()->asInt()));
    const int ys = std::max(1, std::abs(getYSize()->asInt()));
    // A cell that would round to no pixel draws one-pixel cells.
    m_cellWidth = std::max(1, zuiFloorToInt(double(xs) * xu + 0.5));
    m_cellHeight = std::max(1, zuiFloorToInt(double(ys) * yu + 0.5));
}

int ZuiChecker::eval(ZuiPlug* p) {
    ZuiIPlug* board = getResOut();
    if (p == getOutWidth()) {
        // Rounded to the nearest pixel and never negative: 101 at 0.5 gives 51.
        p->set(float(std::max(0, zuiFloorToInt(double(getWidth()->asInt()) *
                                                   m_settings->xPixelUnit()->asFloat() +
                                               0.5))));
    } else if (p == getOutHeight()) {
        p->set(float(std::max(0, zuiFloorToInt(double(getHeight()->asInt()) *
                                                   m_settings->yPixelUnit()->asFloat() +
                                               0.5))));
    } else if (p == board->width() || p == board->height()) {
        // Either plug sets both. The board keeps the number of cells across, not the pixel width:
        // 100 wide with cells of 3 at 0.5 is 33.3 cells of 2 pixels, so 67 columns, which Resize
        // then brings to 50.
        sizes();
        const double w = getWidth()->asInt(), h = getHeight()->asInt();
        const int xs = std::max(1, std::abs(getXSize()->asInt()));
        const int ys = std::max(1, std::abs(getYSize()->asInt()));
        board->width()->set(std::max(0, zuiCeilToInt(w / xs * m_cellWidth)));
        board->height()->set(std::max(0, zuiCeilToInt(h / ys * m_cellHeight)));
    } else if (p == board->bytes()) {
        const int b = getBytes()->asInt();
        // Only depths 1, 2 and 4 come out; 3 becomes 2, and anything above 3 becomes 4.
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == board->active()) {
        p->set(ZuiIBuf::Green | ZuiIBuf::Alpha);
    } else if (p == board->cacheId()) {
        const int w = board->getWidth(), h = board->getHeight();
        sizes();
        // Named by the image's size and depth and the cell sizes as computed, not the arguments as
        // given.
        p->set(makeIdentity("%s(%d,%d,%d,%d,%d)", thisClassName().text(), w, h,
                            board->getBytes(), m_cellWidth, m_cellHeight));
    } else if (p == board->dod()) {
        // Pulled first so that the size and the cell sizes are current before the rectangle is
        // taken.
        board->cacheId()->asVoid();
        m_dod = ZuiIRect(0, 0, board->getWidth(), board->getHeight());
        // The plug carries a pointer to the member, not a rectangle of its own.
        p->set(static_cast<void*>(&m_dod));
    } else if (p == board->bPixel()) {
        m_bg = ZuiBPixel();
        p->set(static_cast<void*>(&m_bg));
    } else if (p == board->bData()) {
        p->set(static_cast<void*>(nullptr));
    } else if (p == board->timeRange()) {
        m_range = ZuiTimeRange();
        p->set(static_cast<void*>(&m_range));
    } else if (p == getBuffers()) {
        board->dod()->asVoid();
        const int w = std::max(0, m_dod.x2), bytes = board->getBytes();
        const size_t px = size_t(zuiChannelSize(bytes)) * 4;
        // Both rows start as zeros in all four channels, so unlit cells have zero alpha too.
        m_whiteFirst.assign(size_t(w) * px, 0);
        m_blackFirst.assign(size_t(w) * px, 0);
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            T* white = reinterpret_cast<T*>(m_whiteFirst.data());
            T* black = reinterpret_cast<T*>(m_blackFirst.data());
            const T full = ZuiChannel<T>::fromUnit(1.0f);
            for (int x = 0; x < w; x++) {
                // Cells from column 0; the last one may be narrower.
                T* lit = (x / m_cellWidth) % 2 == 0 ? white : black;
                for (int c = 0; c < 4; c++) lit[size_t(x) * 4 + size_t(c)] = full;
            }
        });
        // The value means nothing; pulling this plug is what fills the rows.
        p->set(0);
    } else if (p == board->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiIInput::eval(p);
}

// Brings the identity and the rows up to date, then fills the buffer strip. A request without
// colour channels, rows or width returns the buffer untouched.
ZuiIBuf* ZuiChecker::serve() {
    ZuiIPlug* board = getResOut();
    board->cacheId()->asVoid();
    getBuffers()->asVoid();
    ZuiIBuf* buf = board->getIBuf();
    const int mask = board->getMask();
    const ZuiIRect roi = board->getRoi();
    if (!buf || !buf->colorPtr || !(mask & ZuiIBuf::RGBA) || buf->rowCount <= 0 || roi.width() <= 0)
        return buf;
    const int bytes = board->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    const size_t px = size_t(zuiChannelSize(bytes)) * 4;
    const int w = m_dod.x2, h = m_dod.y2, ch = m_cellHeight;
    // Columns and rows beyond the board are background; the rows are never read past.
    const int x1 = std::max(roi.x1, 0), x2 = std::min(roi.x2, w);
    const unsigned char* white = m_whiteFirst.data();
    const unsigned char* black = m_blackFirst.data();
    Strip s;
    const int r = getStrip(board, 0, s);
    if (r < 0) return r == -2 ? nullptr : buf;
    forkStrip(s, [=](ZuiIBuf& share, const ZuiIRect& rect) {
        // The skip counts channels, hence px / 4 bytes each: 10 pixels of 2-byte channels with a
        // skip of 4 step 80 + 8 = 88 bytes.
        const size_t step = size_t(rect.width()) * px + size_t(share.colorSkip) * (px / 4);
        unsigned char* row = static_cast<unsigned char*>(share.colorPtr);
        for (int y = rect.y1; y < rect.y2; y++, row += step) {
            // Clearing the whole row first leaves everything outside the board at zero, so the
            // copy need only cover the overlap.
            std::memset(row, 0, size_t(rect.width()) * px);
            const int a = std::max(x1, rect.x1), b = std::min(x2, rect.x2);
            if (y < 0 || y >= h || a >= b) continue;
            // The pattern repeats every two cells of height: with ch = 2, rows 0 and 1 use the
            // first row, 2 and 3 the second, and row 5 (5 % 4 = 1) the first again.
            const unsigned char* src = (y % (2 * ch)) < ch ? white : black;
            std::memcpy(row + size_t(a - rect.x1) * px, src + size_t(a) * px, size_t(b - a) * px);
        }
    });
    return buf;
}

ZUI_CREATOR(Checker, ZuiChecker, ZUI_CHECKER_PLUGS)
