// The Tracker's tracking run: the frame region grabbed in 8-bit channels, one tracking step
// per visible track and frame (the pattern taken at the reference frame, found by the
// correlation engine on later frames, the point and its boxes moved, the result recorded),
// and, after the run, the results keyed on "Linear" curves and the engines freed.
#include "ZuiTracker.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Grabbed regions larger than this are refused.
const int64_t maxRegionBytes = int64_t(1) << 30;

// A null plug matches no text, so callers can test a missing plug without checking it first. The
// comparison is exact, letter case included.
bool is(ZuiPlug* p, const char* text) {
    return p && std::strcmp(p->asString().text(), text) == 0;
}

} // namespace

// Turns a resolution text into a step in pixels: "1/4" gives 0.25. A null text, one with no slash,
// or one that does not end in a plain whole number from 1 to 1048576 falls back to a whole pixel,
// so "0.25" and "1/4 px" both give 1.
float ZuiTracker::subPixelStep(const char* text) {
    if (!text || std::strcmp(text, "1") == 0) return 1;
    // Only the number after the last '/' counts.
    const char* slash = std::strrchr(text, '/');
    if (!slash) return 1;
    const char* digits = slash + 1;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old value would be taken for a
    // failure here.
    errno = 0;
    const long n = std::strtol(digits, &end, 10);
    if (end == digits || *end || errno || n < 1 || n > 1 << 20) return 1;
    return 1.0f / float(n);
}

// Returns false, with r left as it came in, when no visible track has all four search plugs.
// Otherwise r becomes the smallest rectangle holding the search boxes of the visible tracks.
bool ZuiTracker::searchUnion(ZuiIRect& r, bool floorEdges) {
    bool any = false;
    for (int i = 0; i < getNbTracks(); i++) {
        ZuiPlug* v = trackPlug(i, Visible);
        ZuiPlug* l = trackPlug(i, LeftSearch);
        ZuiPlug* rt = trackPlug(i, RightSearch);
        ZuiPlug* b = trackPlug(i, BottomSearch);
        ZuiPlug* t = trackPlug(i, TopSearch);
        if (!v || !l || !rt || !b || !t || v->asInt() == 0) continue;
        auto edge = [floorEdges](ZuiPlug* p) {
            return floorEdges ? int(std::floor(p->asFloat())) : p->asInt();
        };
        const ZuiIRect box(edge(l), edge(b), edge(rt), edge(t));
        // The first box replaces r outright; merging it would let the caller's old contents widen
        // the union.
        if (!any) {
            r = box;
        } else {
            r.x1 = std::min(r.x1, box.x1);
            r.y1 = std::min(r.y1, box.y1);
            r.x2 = std::max(r.x2, box.x2);
            r.y2 = std::max(r.y2, box.y2);
        }
        any = true;
    }
    return any;
}

// Refreshes m_seqBuf for the input's current region. The old buffer is dropped before the size
// checks, so an empty or refused region cannot leave the previous frame's pixels to be matched.
void ZuiTracker::grab() {
    const ZuiIRect roi = m_seqIn->getRoi();
    m_seqRoi = roi;
    const int64_t w = roi.width(), h = roi.height();
    const int bytes = m_seqIn->getBytes();
    m_seqBuf = ZuiIBuf();
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<unsigned char>().swap(m_seqMem);
    if (w <= 0 || h <= 0) return;
    // The product is formed in 64 bits because int could overflow before the limit is tested. At
    // one byte per channel, 16384 x 16384 pixels come to exactly the limit and are still accepted.
    const int64_t size = int64_t(bytes) * 4 * w * h;
    if (size > maxRegionBytes) {
        ZuiSys::error("%E%N: the tracked region (%d x %d pixels) is too large\n", this, int(w),
                      int(h));
        return;
    }
    m_seqMem.assign(size_t(size), 0);
    // m_seqBuf only borrows this memory, so m_seqMem must not be resized or released while the
    // buffer is in use.
    m_seqBuf.colorPtr = m_seqMem.data();
    m_seqBuf.firstRow = roi.y1;
    m_seqBuf.rowCount = int(h);
    m_seqIn->iBuf()->set(static_cast<void*>(&m_seqBuf));
    if (!m_seqIn->getOBuf()) ZuiSys::error("%s", "Error getting sequence buffer\n");
    const int have = m_seqIn->getActive();
    // frameView describes four channels per pixel, so a region delivered with fewer active
    // channels is spread out to that layout within the buffer, which was sized for all four.
    if (have != 15) m_seqBuf.expand(int(w), bytes, m_seqIn->getBPixel(), have, 15);
}

// Runs one step for each visible track and returns the failure flag, not a correlation. A failure
// carries over to later calls until calculateCorr takes a pattern again and clears m_failed. The
// current track is left on the last one of the list.
float ZuiTracker::computeCorrelation() {
    for (int i = 0; i < getNbTracks(); i++) {
        // calculateCorr reads and writes its plugs through the current track, so this has to be
        // set before the call.
        getCurrentTrack()->set(i);
        ZuiPlug* v = trackPlug(i, Visible);
        if (!v || v->asInt() == 0) continue;
        const float c = calculateCorr();
        if (m_failed == 1 || getFailureTolerance()->asFloat() > c) m_failed = 1;
    }
    return float(m_failed);
}

// The engine stays owned by m_engines, and the pointer holds until clearTrackBuffers. Null means
// the track has no engine yet.
ZuiTracker::Engine* ZuiTracker::engineOf(int track) {
    for (auto& e : m_engines)
        if (e->track == track) return e.get();
    return nullptr;
}

// Counts back from the newest record, with n = 1 for the latest one of the track. With records of
// tracks 0, 1, 0, 1, recordOf(0, 2) yields the first entry. Null means there are fewer than n. The
// pointer refers into m_results, so adding a record can invalidate it.
const ZuiTracker::FrameResult* ZuiTracker::recordOf(int track, int n) const {
    for (size_t i = m_results.size(); i-- > 0;)
        if (m_results[i].track == track && --n == 0) return &m_results[i];
    return nullptr;
}

// Converts a box of the current track from image units to pixels counted from the corner of the
// grabbed region. The edge is floored before scaling: 25.7 at a pixel unit of 0.5 with the region
// starting at 10 gives 25 * 0.5 - 10 = 2.5, hence column 2.
corBox ZuiTracker::bufferBox(PointPlug left, PointPlug right, PointPlug bottom, PointPlug top) {
    const float xu = m_settings->xPixelUnit()->asFloat();
    const float yu = m_settings->yPixelUnit()->asFloat();
    const ZuiIRect roi = m_seqIn->getRoi();
    auto col = [&](PointPlug p) {
        return int(std::floor(currentPlug(p)->asFloat()) * xu - float(roi.x1));
    };
    auto row = [&](PointPlug p) {
        return int(std::floor(currentPlug(p)->asFloat()) * yu - float(roi.y1));
    };
    return corBox(col(left), row(bottom), col(right), row(top));
}

// The view copies no pixels; it points into the grabbed buffer and must be taken again after the
// next grab. Its row length counts one byte per channel.
corImage ZuiTracker::frameView() {
    corImage v;
    v.width = m_seqIn->getRoiWidth();
    v.height = m_seqBuf.rowCount;
    v.depth = 4;
    v.rowBytes = 4L * v.width;
    v.pixels = static_cast<const unsigned char*>(m_seqBuf.colorPtr);
    return v;
}

// Does one step for the current track: match the pattern (later frames only), record the outcome,
// then take the pattern again if the reference behaviour asks for it. On the reference frame the
// match is skipped and the engine is created instead. Hidden tracks return 1, so a tolerance of up
// to 1 does not count them as failed.
float ZuiTracker::calculateCorr() {
    const int cur = getCurrentTrack()->asInt();
    ZuiPlug* visible = currentPlug(Visible);
    ZuiPlug* corr = currentPlug(Correlation);
    if (!visible || !corr) return 1;
    const float t = m_in->time()->asFloat();
    const bool atReference = t == getReferenceFrame()->asFloat();
    ZuiNode* script = static_cast<ZuiNode*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
    auto asInt = [this](PointPlug p) { return currentPlug(p)->asInt(); };
    // The search box must lie strictly outside the pattern box on all four sides, compared in
    // whole units. A LeftSearch of 10 with a Left of 10 is refused.
    const bool usable = asInt(LeftSearch) < asInt(Left) && asInt(BottomSearch) < asInt(Bottom) &&
                        asInt(Right) < asInt(RightSearch) && asInt(Top) < asInt(TopSearch);
    Engine* own = engineOf(cur);
    // A track without a working engine (refused at the reference frame, made visible during
    // the run, or whose engine could not be set up) is refused like a bad box.
    const bool hasEngine = own && !own->engine.error;
    // A refused step sets the correlation to 0 and leaves no record, so setTrackKeys writes no key
    // for it.
    if (!m_seqBuf.colorPtr || !script || m_seqIn->getRoiWidth() == 0 || !usable ||
        (!atReference && visible->asInt() != 0 && !hasEngine)) {
        corr->set(0.0f);
        return visible->asInt() != 0 ? corr->asFloat() : 1.0f;
    }
    const float xu = m_settings->xPixelUnit()->asFloat();
    const float yu = m_settings->yPixelUnit()->asFloat();
    const float tt = t - m_timeOffset;
    const bool fromKeys = is(getReferenceBehavior(), "update from keyframes");

    if (!atReference && visible->asInt() != 0 && !m_engines.empty()) {
        // own cannot be null here, because the test above has already returned for a visible track
        // without an engine off the reference frame.
        Engine& e = *own;
        corBox S = bufferBox(LeftSearch, RightSearch, BottomSearch, TopSearch);
        // The box keeps the size it was set up with (pixel units that are not whole numbers
        // change the pixel size of a box as it moves).
        S.x1 = S.x0 + e.searchW - 1;
        // The far edge is inclusive: a y0 of 20 with a height of 41 ends at 60.
        S.y1 = S.y0 + e.searchH - 1;
        const corImage V = frameView();
        const corMatch m = cor::correlate(&e.engine, &S, &V);
        const bool predict = is(getFailureBehavior(), "predict location and create key") ||
                             is(getFailureBehavior(), "predict location and don't create key");
        corr->set(m.corr);
        const float c = corr->asFloat();
        // How far the match lies from the pattern's present place in the search box, in image
        // units. With a pixel unit of 1, a match at 38, a search box starting at 20 and the
        // pattern 15 inside it, the offset is 38 - 15 - 20 = 3.
        const float ox = m.x / xu - float(asInt(Left) - asInt(LeftSearch)) - float(S.x0) / xu;
        const float oy = m.y / yu - float(asInt(Bottom) - asInt(BottomSearch)) - float(S.y0) / yu;
        float dx = 0, dy = 0;
        ZuiPlug* pX = currentPlug(PredictX);
        ZuiPlug* pY = currentPlug(PredictY);
        ZuiPlug* X = currentPlug(PointPlug::X);
        ZuiPlug* Y = currentPlug(PointPlug::Y);
        if (c > getFailureTolerance()->asFloat() && !fromKeys) {
            // The boxes move in whole units, so the offset is added to the floored prediction;
            // keeping the fraction would count it twice. A prediction of 53.25 with an offset of
            // 0.5 goes to 53.5, a move of 0.25.
            const float px = std::floor(pX->asFloat()) + ox, py = std::floor(pY->asFloat()) + oy;
            dx = px - pX->asFloat();
            dy = py - pY->asFloat();
        } else if (fromKeys) {
            // In key mode the point lands on the keyed centre plus the offset, whatever the
            // correlation: X at 100, centre at 104 and an offset of 1.5 move it by 5.5, to 105.5.
            dx = currentPlug(CenterX)->asFloat(tt) - X->asFloat() + ox;
            dy = currentPlug(CenterY)->asFloat(tt) - Y->asFloat() + oy;
        } else if (predict && recordOf(cur, 2)) {
            const FrameResult& r1 = *recordOf(cur, 1);
            const FrameResult& r2 = *recordOf(cur, 2);
            // Repeats the last recorded motion: 109 followed by 112 predicts another 3. With fewer
            // than two records the point stays where it is.
            dx = r1.x - r2.x;
            dy = r1.y - r2.y;
        }
        pX->set(pX->asFloat() + dx);
        pY->set(pY->asFloat() + dy);
        X->set(X->asFloat() + dx);
        Y->set(Y->asFloat() + dy);
        if (!fromKeys) {
            currentPlug(CenterX)->set(X->asFloat());
            currentPlug(CenterY)->set(Y->asFloat());
        }
        // The boxes keep their reference placement plus the whole units the centre moved.
        const FrameResult r0 = m_results[e.reference];
        // This step is not recorded yet, so the latest record is the previous step's.
        const FrameResult rp = *recordOf(cur, 1);
        const float cx = currentPlug(CenterX)->asFloat(), cy = currentPlug(CenterY)->asFloat();
        // Taking the difference of two floored distances from the reference stops rounding from
        // building up over the run. With the reference at 100.5, the previous centre at 102.25 and
        // the new one at 103.75, the boxes move 3 - 1 = 2.
        const float sx = std::floor(cx - r0.centerX) - std::floor(rp.centerX - r0.centerX);
        const float sy = std::floor(cy - r0.centerY) - std::floor(rp.centerY - r0.centerY);
        for (PointPlug p : {LeftSearch, RightSearch}) currentPlug(p)->set(currentPlug(p)->asFloat() + sx);
        for (PointPlug p : {BottomSearch, TopSearch}) currentPlug(p)->set(currentPlug(p)->asFloat() + sy);
        for (PointPlug p : {Left, Right}) currentPlug(p)->set(currentPlug(p)->asFloat() + sx);
        for (PointPlug p : {Bottom, Top}) currentPlug(p)->set(currentPlug(p)->asFloat() + sy);
        cor::finit(&e.engine);
    }

    // The record of the step.
    ZuiPlug* time = script->getPlug(ZuiName("time"));
    // This must come before the engine setup below, which stores the index of this very record as
    // the track's reference.
    m_results.push_back({time ? time->asFloat() : t, cur, corr->asFloat(),
                         currentPlug(PointPlug::X)->asFloat(), currentPlug(PointPlug::Y)->asFloat(),
                         currentPlug(CenterX)->asFloat(), currentPlug(CenterY)->asFloat()});

    bool keyed = false;
    if (fromKeys) {
        ZuiCurve* c =
            ZuiCurveManager::getCurve(currentPlug(CenterX)->getLogicalUpdater(), 1);
        // In key mode the pattern is taken again only on frames where the centre has a key, apart
        // from the reference frame.
        keyed = c && time && c->getCV(double(time->asFloat()));
    }
    const float refTol = getReferenceTolerance()->asFloat();
    // A correlation equal to the reference tolerance counts as above it. An unrecognised behaviour
    // text takes the pattern at the reference frame alone.
    const bool again = atReference || is(getReferenceBehavior(), "update every frame") || keyed ||
                       (is(getReferenceBehavior(), "update if above reference tolerance") &&
                        corr->asFloat() >= refTol) ||
                       (is(getReferenceBehavior(), "update if below reference tolerance") &&
                        corr->asFloat() < refTol);
    if (again && visible->asInt() != 0) {
        const corBox P = bufferBox(Left, Right, Bottom, Top);
        const corBox S = bufferBox(LeftSearch, RightSearch, BottomSearch, TopSearch);
        Engine* e = nullptr;
        if (atReference) {
            m_engines.push_back(std::make_unique<Engine>());
            e = m_engines.back().get();
            e->track = cur;
            e->reference = m_results.size() - 1;
        } else {
            e = own;
        }
        if (e) {
            e->image = frameView();
            // Later matches force their search box to this size, so it must be refreshed with each
            // new pattern.
            e->searchW = S.width();
            e->searchH = S.height();
            const int64_t size = cor::needMem(&S, 1);
            // The old block is let go before the new one is requested, so the two are not held
            // together. An unusable size or a failed malloc leaves the arena null, and init is
            // handed that null.
            e->arena.reset();
            if (size > 0 && size <= maxRegionBytes)
                e->arena.reset(static_cast<unsigned char*>(std::malloc(size_t(size))));
            const char* space = getMatchSpace()->asString().text();
            // Any text other than the two named here selects code 2.
            const int code = std::strcmp(space, "luminance") == 0 ? 0
                             : std::strcmp(space, "hue") == 0     ? 1
                                                                  : 2;
            cor::init(&e->engine, &e->image, P, S,
                      subPixelStep(getSubPixelResolution()->asString().text()), 1,
                      e->arena.get(), code);
            // An engine left in error also makes hasEngine false, so the track's later steps are
            // refused.
            if (e->engine.error && !e->reported) {
                ZuiSys::error("%E%N: track %s: %s\n", this, nameP(cur)->asString().text(),
                              e->engine.errorString);
                e->reported = true;
            }
        }
        if (atReference) {
            // The texts have to be saved before the assignments below and the later steps
            // overwrite these plugs; setTrackKeys puts them back.
            m_saved.push_back({cur,
                               {corr->asExpr(), currentPlug(PointPlug::X)->asExpr(),
                                currentPlug(PointPlug::Y)->asExpr(), currentPlug(CenterX)->asExpr(),
                                currentPlug(CenterY)->asExpr()}});
            corr->set(1.0f);
            for (PointPlug p : {PointPlug::X, PointPlug::Y})
                currentPlug(p)->set(currentPlug(p)->asFloat());
            // The prediction starts on a whole number while X keeps its fraction. Both then
            // receive the same moves, so the gap between them lasts through the run.
            currentPlug(PredictX)->set(float(currentPlug(PointPlug::X)->asInt()));
            currentPlug(PredictY)->set(float(currentPlug(PointPlug::Y)->asInt()));
            // In key mode the centre must keep its curve, since each match reads the centre from
            // it.
            if (!fromKeys)
                for (PointPlug p : {CenterX, CenterY, Left, Right, Bottom, Top, LeftSearch,
                                    RightSearch, BottomSearch, TopSearch})
                    currentPlug(p)->set(currentPlug(p)->asFloat());
        }
        m_failed = 0;
    }
    return visible->asInt() != 0 ? corr->asFloat() : 1.0f;
}

// Turns the records into keys. The saved texts go back first, because restoring them after the
// keys would overwrite the keyed plugs.
int ZuiTracker::setTrackKeys() {
    for (const SavedTexts& s : m_saved) {
        getCurrentTrack()->set(s.track);
        const PointPlug plugs[5] = {Correlation, PointPlug::X, PointPlug::Y, CenterX, CenterY};
        for (int k = 0; k < 5; k++)
            if (ZuiPlug* p = currentPlug(plugs[k])) setFromTexts({p}, {s.texts[k].text()});
    }
    for (const FrameResult& r : m_results) {
        getCurrentTrack()->set(r.track);
        if (!currentPlug(Correlation)) continue;
        // With this behaviour a result of 0.3 under a tolerance of 0.5 gets no correlation or
        // point key, yet the centre is still keyed below.
        if (!(is(getFailureBehavior(), "predict location and don't create key") &&
              getFailureTolerance()->asFloat() > r.corr)) {
            setKey(currentPlug(Correlation), r.corr, r.frame);
            setKey(currentPlug(PointPlug::X), r.x, r.frame);
            setKey(currentPlug(PointPlug::Y), r.y, r.frame);
        }
        if (!is(getReferenceBehavior(), "update from keyframes")) {
            setKey(currentPlug(CenterX), r.centerX, r.frame);
            setKey(currentPlug(CenterY), r.centerY, r.frame);
        }
    }
    m_saved.clear();
    // Engines refer to their reference record by index, so none of them may be used for matching
    // after this.
    m_results.clear();
    const ZuiCurveType* linear = ZuiCurveType::refCurveType(ZuiName("Linear"));
    if (!linear)
        ZuiSys::error("%W%N: no curve type \"Linear\": the tracked curves keep their type\n",
                      this);
    for (int i = 0; i < getNbTracks(); i++) {
        getCurrentTrack()->set(i);
        ZuiPlug* v = trackPlug(i, Visible);
        if (!v || v->asInt() == 0) continue;
        const PointPlug plugs[5] = {Correlation, PointPlug::X, PointPlug::Y, CenterX, CenterY};
        for (PointPlug p : plugs) {
            ZuiCurve* c = ZuiCurveManager::getCurve(trackPlug(i, p)->getLogicalUpdater(), 1);
            if (!c) continue;
            // A missing "Linear" type only skips this call; the cycle setting and makeCurve still
            // follow.
            if (linear) c->setType(linear);
            c->setCycle(p == Correlation ? 0 : 1);
            c->makeCurve();
        }
    }
    return 0;
}

int ZuiTracker::clearTrackBuffers() {
    for (auto& e : m_engines) {
        e->image.tag = 0;
        e->engine.tag = 0;
        e->engine.patBox.tag = 0;
    }
    // This frees the engines along with their arenas, so pointers obtained from engineOf end here.
    m_engines.clear();
    return 0;
}
