// The paint node's edits of one stroke after it exists: connecting a stroke to the node's
// stroke* plugs and disconnecting it, keying a stroke's parameters, the temporary plugs of
// the saved form, inserting, deleting and moving points (with the damage each edit causes,
// so that painting repairs only that box), and adding and deleting keys at a frame.
#include "ZuiRetoucher.h"

#include "ZuiCurveManager.h"
#include "ZuiMath.h"
#include "ZuiRStroke.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The stroke parameters the stroke* plugs show, in the connection's order.
const ZuiRStroke::Param viewOrder[] = {
    ZuiRStroke::InPt, ZuiRStroke::OutPt, ZuiRStroke::Size,  ZuiRStroke::Aspect, ZuiRStroke::Opacity,
    ZuiRStroke::Tool, ZuiRStroke::Spray, ZuiRStroke::Red,   ZuiRStroke::Green,  ZuiRStroke::Blue,
    ZuiRStroke::Alpha, ZuiRStroke::XOff, ZuiRStroke::YOff};

// Shows one stroke parameter on a plug. The stroke's own plug wins over its plain value, which is
// why copyRule can be told to destroy it.
void setFromStroke(ZuiPlug* plug, ZuiRStroke* s, ZuiRStroke::Param p) {
    if (ZuiPlug* own = s->ownPlug(p))
        plug->set(own->asExpr());
    else if (p == ZuiRStroke::Spray || p == ZuiRStroke::Tool)
        plug->set(int(s->value(p)));
    else
        plug->set(s->value(p));
}

} // namespace

// The order has to match viewOrder, since connectStroke pairs the two by position. The caller
// provides room for 13 pointers.
void ZuiRetoucher::strokePlugs(ZuiPlug** out) const {
    ZuiPlug* const plugs[] = {strokeStart, strokeEnd,   strokeSize, strokeAspect, strokeOpacity,
                              strokeTool,  strokeSoft,  strokeRed,  strokeGreen,  strokeBlue,
                              strokeAlpha, strokeXOff,  strokeYOff};
    std::copy(plugs, plugs + 13, out);
}

// Reacts to a changed plug and then passes it to the base class, whichever branch ran. strokeIndex
// picks the stroke that is connected, and a change to one of the stroke plugs is copied into that
// stroke. strokeIndex and the colour plugs are taken off the notify list while they are set here,
// so that setting them doesn't come back into this method.
int ZuiRetoucher::notify(ZuiPlug* p) {
    ZuiPlug* plugs[13];
    strokePlugs(plugs);
    // Pairs with copiedFrom by position. The tool is in neither table, because changing it also
    // swaps stored settings and goes through strokeToolChanged.
    static const ZuiRStroke::Param copied[] = {
        ZuiRStroke::InPt, ZuiRStroke::OutPt, ZuiRStroke::Size,  ZuiRStroke::Aspect,
        ZuiRStroke::Opacity, ZuiRStroke::Spray, ZuiRStroke::Red, ZuiRStroke::Green,
        ZuiRStroke::Blue, ZuiRStroke::Alpha, ZuiRStroke::XOff, ZuiRStroke::YOff};
    ZuiPlug* const copiedFrom[] = {strokeStart, strokeEnd,  strokeSize,  strokeAspect,
                                   strokeOpacity, strokeSoft, strokeRed, strokeGreen,
                                   strokeBlue,  strokeAlpha, strokeXOff, strokeYOff};
    if (p == pFrame) {
        // Makes the next bgnStroke begin a new stroke, even where mode 2 would have keyed the last
        // one again.
        newStrokeFlag = 1;
    } else if (p == compressSave) {
        for (ZuiRStroke* s : strokes) s->setHashName(ZuiName());
    } else if (p == strokeIndex) {
        strokeIndex->setNotify(0);
        const int n = numStrokes();
        // The index counts from 1, and 0 means no stroke: with 4 strokes, 7 becomes 4 and -2
        // becomes 0. connectedStroke counts from 0, so v - 1 is its counterpart, and an index of 0
        // gives -1, the unconnected state.
        const int v = std::min(std::max(strokeIndex->asInt(), 0), n);
        if (v != strokeIndex->asInt()) strokeIndex->set(v);
        if (getCurrentTool() == ZuiRStroke::Edit && v - 1 != connectedStroke) {
            disconnectStroke();
            if (v != 0) connectStroke(strokes[unsigned(v - 1)]);
            connectedStroke = v - 1;
        }
        strokeIndex->setNotify(1);
    } else if (p == cRed || p == cGreen || p == cBlue) {
        ZuiPlug* to = p == cRed ? red : p == cGreen ? green : blue;
        p->setNotify(0);
        to->setNotify(0);
        if (p->isExpression())
            to->set(p->asExpr());
        else
            to->set(p->asFloat());
        to->setNotify(1);
        p->setNotify(1);
    } else if (p == keyFrames) {
        keyFramesChanged();
    } else if (connectedStroke >= 0 && connectedStroke < numStrokes()) {
        ZuiRStroke* s = strokes[unsigned(connectedStroke)];
        bool reacted = false;
        for (int k = 0; k < 12 && !reacted; k++)
            if (p == copiedFrom[k]) {
                copyRule(p, s, copied[k], true);
                reacted = true;
            }
        if (!reacted && p == strokeTool) {
            strokeToolChanged(s);
            reacted = true;
        }
        if (reacted) {
            // The buffer holds paint made with the old value, so it is dropped, and identityCount
            // returns to 0 to start the chain from the first stroke.
            s->hashedPoints = 0;
            s->setHashName(ZuiName());
            paintBuffer.deallocate();
            pOut()->cacheId()->unset();
            identityCount = 0;
            identityAnchor = -1;
        }
    }
    return ZuiNadic::notify(p);
}

// Copies a plug into a stroke parameter. An expression goes to the stroke's own plug, made if need
// be; a plain value goes into the stroke itself. With destroying set, the own plug is then
// removed, since it would otherwise hide the new value from setFromStroke.
void ZuiRetoucher::copyRule(ZuiPlug* from, ZuiRStroke* s, int param, bool destroying) {
    const ZuiRStroke::Param p = ZuiRStroke::Param(param);
    if (from->isExpression()) {
        if (ZuiPlug* own = s->makeOwnPlug(p)) own->set(from->asExpr());
        return;
    }
    s->setValue(p, p == ZuiRStroke::Spray || p == ZuiRStroke::Tool ? float(from->asInt())
                                                                   : from->asFloat());
    if (destroying) s->destroyOwnPlug(p);
}

// Switches the connected stroke to the tool in strokeTool. The settings of the tool it leaves are
// put aside in the prev plugs, colours for Paint and offsets for Clone, and those of the tool it
// takes are brought back. Going from Paint to Clone stores three colours and restores two offsets.
// lastTool must still hold the old tool on entry.
void ZuiRetoucher::strokeToolChanged(ZuiRStroke* s) {
    auto keep = [](ZuiPlug* to, ZuiPlug* from) {
        if (from->isExpression())
            to->set(from->asExpr());
        else
            to->set(from->asFloat());
    };
    const int old = s->lastTool;
    if (old == ZuiRStroke::Paint) {
        keep(prevRed, strokeRed);
        keep(prevGreen, strokeGreen);
        keep(prevBlue, strokeBlue);
    } else if (old == ZuiRStroke::Clone) {
        keep(prevXoff, strokeXOff);
        keep(prevYoff, strokeYOff);
    } else if (old == ZuiRStroke::Reveal && revealCount > 0) {
        revealCount--;
    }
    const int now = strokeTool->asInt();
    s->tool = now;
    if (now == ZuiRStroke::Paint && old != ZuiRStroke::Paint) {
        const struct {
            ZuiPlug *view, *prev;
            ZuiRStroke::Param p;
        } colour[] = {{strokeRed, prevRed, ZuiRStroke::Red},
                      {strokeGreen, prevGreen, ZuiRStroke::Green},
                      {strokeBlue, prevBlue, ZuiRStroke::Blue}};
        for (const auto& c : colour) {
            // The stored colour goes both to the plug on show and to the stroke. The copy reads
            // the prev plug, so the stroke gets its value without relying on notify.
            keep(c.view, c.prev);
            copyRule(c.prev, s, c.p, true);
        }
    } else if (now == ZuiRStroke::Clone && old != ZuiRStroke::Clone) {
        keep(strokeXOff, prevXoff);
        copyRule(prevXoff, s, ZuiRStroke::XOff, true);
        keep(strokeYOff, prevYoff);
        copyRule(prevYoff, s, ZuiRStroke::YOff, true);
    } else if (now == ZuiRStroke::Reveal) {
        // Setting Reveal on a stroke that was Reveal already lowers the count above and raises it
        // here, so the stroke isn't counted twice.
        revealCount++;
    }
    s->lastTool = now;
    s->initializeTool();
}

// Carries an edit of the keyFrames curve back into the stroke it shows: the connected one, or the
// last one when the tool isn't Edit. If setKeyFrames returns zero, the counters, the buffer and
// the output id stay as they are.
void ZuiRetoucher::keyFramesChanged() {
    int i = -1;
    if (connectedStroke >= 0 && connectedStroke < numStrokes())
        i = connectedStroke;
    else if (getCurrentTool() != ZuiRStroke::Edit && numStrokes())
        i = numStrokes() - 1;
    if (i < 0) return;
    ZuiRStroke* s = strokes[unsigned(i)];
    if (!s->setKeyFrames(keyFrames)) return;
    if (s->numTimes() == 0) {
        // A stroke left without keys goes as a deletion takes one: disconnected, counted
        // out, its own plugs removed.
        deleteStrokeAt(i);
    }
    editDamage = 0;
    // Goes to one less than the edited stroke's index and stops at 0: index 5 gives 4, index 0
    // gives 0.
    identityCount = std::max(i - 1, 0);
    identityAnchor = -2;
    paintBuffer.deallocate();
    pOut()->cacheId()->unset();
}

// ---------------------------------------------------------------------------------------
// Connection

void ZuiRetoucher::connectStroke(ZuiRStroke* stroke) {
    // Fills the stroke plugs and opens them to edits. Recording the index in connectedStroke is
    // left to the caller; until that is done, notify would send an edit to the stroke of the old
    // index, or to none.
    ZuiPlug* plugs[13];
    strokePlugs(plugs);
    // Off the notify list while they take the stroke's values: the stroke shown before must
    // not take them.
    for (ZuiPlug* q : plugs) q->setNotify(0);
    for (int k = 0; k < 13; k++) setFromStroke(plugs[k], stroke, viewOrder[k]);
    stroke->getKeyFrames(keyFrames);
    ZuiPlug* outId = pOut()->cacheId();
    // While a stroke is connected the output's id depends on these plugs. disconnectStroke takes
    // back all three steps, so a step added here needs its counterpart there.
    for (ZuiPlug* q : plugs) {
        q->setFlag(ZuiPlug::Hidden, 0);
        outId->addDependency(q);
        q->setNotify(1);
    }
}

// Here n counts from 1, as strokeIndex does, so 3 connects strokes[2]. A stroke that is already
// connected also returns 1; a number out of range returns 0 and leaves the connection alone.
int ZuiRetoucher::connectStroke(int n) {
    if (n < 1 || n > numStrokes()) return 0;
    const int i = n - 1;
    if (i == connectedStroke) return 1;
    connectStroke(strokes[unsigned(i)]);
    connectedStroke = i;
    return 1;
}

// Does nothing when no stroke is connected, so callers needn't check first. The stroke's values
// need no saving here, because notify copied each edit as it came in.
void ZuiRetoucher::disconnectStroke() {
    if (connectedStroke < 0) return;
    ZuiPlug* plugs[13];
    strokePlugs(plugs);
    ZuiPlug* outId = pOut()->cacheId();
    for (ZuiPlug* q : plugs) {
        outId->removeDependency(q);
        q->setFlag(ZuiPlug::Hidden, 1);
        q->setNotify(0);
    }
    if (ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 0)) {
        curve->removeCVs();
        curve->damage(2);
    }
    connectedStroke = -1;
}

// Keys the node's current settings into the stroke at this frame wherever they differ from the
// stroke's, so a stroke drawn again in mode 2 can change size or colour over time. For a stroke of
// size 10 with keys at 1 and 5, drawing at 9 with brushSize 20 gives a size curve of 10, 10 and
// 20.
void ZuiRetoucher::addStrokePlugCVs(ZuiRStroke* stroke) {
    const float t = pOut()->time()->asFloat();
    ZuiIArray<float> times;
    // bgnStroke calls this after removing any key at t and before adding the new one, so times
    // holds the other keys only.
    stroke->getTimes(times);
    struct Keyed {
        ZuiRStroke::Param p;
        ZuiPlug* against;
    };
    const Keyed keyed[] = {{ZuiRStroke::Size, brushSize}, {ZuiRStroke::Aspect, aspectRatio},
                           {ZuiRStroke::Opacity, opacity}, {ZuiRStroke::Red, red},
                           {ZuiRStroke::Green, green},     {ZuiRStroke::Blue, blue},
                           {ZuiRStroke::Alpha, alpha},     {ZuiRStroke::XOff, strokeXOff},
                           {ZuiRStroke::YOff, strokeYOff}};
    for (const Keyed& k : keyed) {
        if ((k.p == ZuiRStroke::XOff || k.p == ZuiRStroke::YOff) && stroke->tool != ZuiRStroke::Clone)
            continue;
        const float now = k.against->asFloat();
        ZuiPlug* own = stroke->ownPlug(k.p);
        // A parameter that is still the same stays a plain value, and no plug is made for it.
        if (!own && stroke->value(k.p) == now) continue;
        if (!own) {
            own = stroke->makeOwnPlug(k.p);
            if (!own) continue;
            own->set(stroke->value(k.p));
        }
        const float old = own->asFloat();
        if (old == now) continue;
        // Asked with 0, getCurve gives back only a curve that exists; asked with 1, it makes one.
        ZuiCurve* curve = ZuiCurveManager::getCurve(own, 0);
        if (!curve) {
            curve = ZuiCurveManager::getCurve(own, 1);
            if (!curve) continue;
            // A new curve first gets the old value at every existing key. Without them the one key
            // at t would set the value for the other frames too and change what was painted there.
            for (float key : times) curve->addCV(key, old, 1);
        }
        curve->addCV(t, now, 1);
    }
}

// Adds twelve input plugs numbered n that carry one stroke's parameters, and returns how many it
// added. formats and params pair by position, so stroke 3 has its size in _QPSize3. The tool is
// not among them.
int ZuiRetoucher::createTempStrokePlugs(ZuiRStroke* stroke, int n) {
    static const char* const formats[] = {"_QPStart%d", "_QPEnd%d",   "_QPSize%d", "_QPAspect%d",
                                          "_QPOpacity%d", "_QPSpray%d", "_QPRed%d",  "_QPGreen%d",
                                          "_QPBlue%d",  "_QPAlpha%d", "_QPXOff%d", "_QPYOff%d"};
    static const ZuiRStroke::Param params[] = {
        ZuiRStroke::InPt, ZuiRStroke::OutPt, ZuiRStroke::Size,  ZuiRStroke::Aspect,
        ZuiRStroke::Opacity, ZuiRStroke::Spray, ZuiRStroke::Red, ZuiRStroke::Green,
        ZuiRStroke::Blue, ZuiRStroke::Alpha, ZuiRStroke::XOff, ZuiRStroke::YOff};
    for (int k = 0; k < 12; k++) {
        // The longest name, _QPOpacity and a number of up to 11 characters, needs 22 bytes with
        // its terminator.
        char name[32];
        std::snprintf(name, sizeof name, formats[k], n);
        const bool isInt = params[k] == ZuiRStroke::Spray;
        ZuiPlug* plug = addPlug(ZuiName(name), isInt ? ZuiPlug::IntType : ZuiPlug::FloatType,
                                ZuiPlug::Input, 0);
        setFromStroke(plug, stroke, params[k]);
    }
    return 12;
}

// ---------------------------------------------------------------------------------------
// Damage

void ZuiRetoucher::addToDamage(float x, float y, float rx, float ry) {
    // Every side the box passes grows (a rectangle union).
    damageRect.x1 = std::min(damageRect.x1, zuiToInt(double(x) - rx));
    // The sum is made in double and converted to an integer once, as in startDamage with
    // truncateSum set. The box must have been started already, or stale sides would take part in
    // the union.
    damageRect.x2 = std::max(damageRect.x2, zuiToInt(double(x) + rx));
    damageRect.y1 = std::min(damageRect.y1, zuiToInt(double(y) - ry));
    damageRect.y2 = std::max(damageRect.y2, zuiToInt(double(y) + ry));
}

// Starts the box afresh around n points, widened by the radii; addToDamage grows it from there.
// With no points the old box stays. truncateSum converts the finished sum, otherwise coordinate
// and radius are converted apart, and the two ways can differ by a pixel.
void ZuiRetoucher::startDamage(const float* xs, const float* ys, int n, float rx, float ry,
                               bool truncateSum) {
    if (n < 1) return;
    const float minX = *std::min_element(xs, xs + n), maxX = *std::max_element(xs, xs + n);
    const float minY = *std::min_element(ys, ys + n), maxY = *std::max_element(ys, ys + n);
    if (truncateSum)
        damageRect = ZuiIRect(zuiToInt(double(minX) - rx), zuiToInt(double(minY) - ry),
                              zuiToInt(double(maxX) + rx), zuiToInt(double(maxY) + ry));
    else
        damageRect = ZuiIRect(zuiToInt(minX) - zuiToInt(rx), zuiToInt(minY) - zuiToInt(ry),
                              zuiToInt(maxX) + zuiToInt(rx), zuiToInt(maxY) + zuiToInt(ry));
}

// Widens the radii by how far this stroke and the later ones can carry a changed pixel: a Clone by
// its offsets, a Smudge by its smudge extent or its size. The largest counts, not the sum, so x
// offsets of 30 and -50 add 50. Nothing is added for the last stroke, nor for a negative index,
// which also names the last one.
void ZuiRetoucher::reach(int index, float& rx, float& ry) const {
    const int n = numStrokes();
    if (index < 0 || index >= n - 1) return;
    int ex = 0, ey = 0;
    for (int i = index; i < n; i++) {
        const ZuiRStroke* s = strokes[unsigned(i)];
        if (s->tool == ZuiRStroke::Clone) {
            ex = std::max(ex, zuiToInt(std::fabs(s->xOff)));
            ey = std::max(ey, zuiToInt(std::fabs(s->yOff)));
        } else if (s->tool == ZuiRStroke::Smudge) {
            ex = std::max({ex, std::abs(s->smudgeX), zuiToInt(s->size)});
            ey = std::max({ey, std::abs(s->smudgeY), zuiToInt(s->size * std::fabs(s->aspect))});
        }
    }
    rx += float(ex);
    ry += float(ey);
}

// ---------------------------------------------------------------------------------------
// Point edits

int ZuiRetoucher::chooseStroke(int index) const {
    // A negative index means the last stroke, and -1 comes back when there is no such stroke: of 4
    // strokes, -1 gives 3 and 4 gives -1.
    const int n = numStrokes();
    if (n == 0 || index >= n) return -1;
    return index < 0 ? n - 1 : index;
}

// The common end of the point edits: the stroke's hash, its length and the output's id all have to
// be worked out again. index is the caller's own and may be negative for the last stroke. Earlier
// strokes keep their identities, so an edit of stroke 2 sets identityCount to 2.
void ZuiRetoucher::markEdited(ZuiRStroke* s, int index) {
    s->hashedPoints = 0;
    s->cachedLength = -1.0;
    s->setHashName(ZuiName());
    pOut()->cacheId()->unset();
    identityCount = index >= 0 ? index : numStrokes() - 1;
    identityAnchor = -2;
}

// Inserts a point at index; an index equal to the number of points appends. The damage takes in
// the new point and both neighbours, because the segment that joined them gives way to two others.
// Inserting at 2 takes points 1, 2 and 3, where 3 is the point that was 2 before.
void ZuiRetoucher::addPoint(int stroke, int index, float time, float x, float y, float pressure) {
    const int k = chooseStroke(stroke);
    if (k < 0) return;
    ZuiRStroke* s = strokes[unsigned(k)];
    if (index < 0 || index > s->numPoints(time)) return;
    const float v[3] = {x, y, pressure};
    if (!s->insert(time, v, index, 3, 0, 0)) return;
    // Half the brush in each direction: size 20 with aspect 0.5 gives 10 and 5. A negative aspect
    // would shrink the box without fabs.
    const float rx = s->size * 0.5f, ry = s->size * std::fabs(s->aspect) * 0.5f;
    // Counted after the insertion, so that a neighbour pushed to the last place is still in range.
    const int count = s->numPoints(time);
    float xs[3], ys[3], p[3];
    int n = 0;
    auto take = [&](int i) {
        if (i >= 0 && i < count && s->get(time, p, i, 3)) {
            xs[n] = p[0];
            ys[n] = p[1];
            n++;
        }
    };
    take(index - 1);
    take(index);
    take(index + 1);
    // editDamage stays set from one edit to the next, so the box keeps growing until something
    // clears the flag.
    if (!editDamage) {
        startDamage(xs, ys, n, rx, ry, false);
        editDamage = 1;
    } else {
        for (int i = 0; i < n; i++) addToDamage(xs[i], ys[i], rx, ry);
    }
    markEdited(s, stroke);
}

// Picks the keys to show once a stroke is gone: the last stroke's, or in the Edit tool those of
// the stroke strokeIndex names. If neither exists the curve is emptied. Call it after the list and
// strokeIndex are up to date.
void ZuiRetoucher::showKeysAfterDeletion() {
    if (getCurrentTool() != ZuiRStroke::Edit && numStrokes()) {
        strokes[strokes.getCount() - 1]->getKeyFrames(keyFrames);
    } else if (getCurrentTool() == ZuiRStroke::Edit && strokeIndex->asInt() >= 1 &&
               strokeIndex->asInt() <= numStrokes()) {
        strokes[unsigned(strokeIndex->asInt() - 1)]->getKeyFrames(keyFrames);
    } else if (ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 1)) {
        curve->removeCVs();
        curve->damage(2);
    }
}

// Disconnects while connectedStroke still fits the list, then removes and frees the stroke. i must
// be in range, and the caller still has to see to the buffer and the output's id.
void ZuiRetoucher::deleteStrokeAt(int i) {
    ZuiRStroke* s = strokes[unsigned(i)];
    disconnectStroke();
    // A reveal stroke deleted no longer counts.
    if (s->tool == ZuiRStroke::Reveal && revealCount > 0) revealCount--;
    strokes.removeByIndex(unsigned(i));
    delete s;
}

// Removes a point and then checks what is left. If the stroke still has points at the script's
// time, that is all; if only other keys have points, the key at that time goes; if none has, the
// whole stroke is deleted. An index out of range skips the removal but not the check.
void ZuiRetoucher::deletePoint(int stroke, int index) {
    const int k = chooseStroke(stroke);
    if (k < 0) return;
    ZuiRStroke* s = strokes[unsigned(k)];
    const float t = pOut()->time()->asFloat();
    const float now = scriptTime()->asFloat();
    const int c = s->numPoints(t);
    if (index >= 0 && index < c) {
        // Every point is read at the edit's time.
        const float rx = s->size * 0.5f, ry = s->size * std::fabs(s->aspect) * 0.5f;
        float xs[3], ys[3], p[3];
        int n = 0;
        auto take = [&](int i) {
            if (i >= 0 && i < c && s->get(t, p, i, 3)) {
                xs[n] = p[0];
                ys[n] = p[1];
                n++;
            }
        };
        // Measured before the removal, since the point's place can't be read afterwards. An end
        // point has one neighbour to add, and a lone point has none.
        if (c >= 2 && index > 0) take(index - 1);
        take(index);
        if (c >= 2 && index < c - 1) take(index + 1);
        if (!editDamage)
            startDamage(xs, ys, n, rx, ry, false);
        else
            for (int i = 0; i < n; i++) addToDamage(xs[i], ys[i], rx, ry);
        if (s->isInterpolated())
            s->remove(t, index, 1, 4);
        else
            s->remove(index);
        editDamage = 1;
        markEdited(s, stroke);
    }
    if (s->numPoints(now) > 0) return;
    for (int key = 0; key < s->numTimes(); key++)
        if (s->getKey(key)->values.getCount()) {
            s->remove(now);
            s->getKeyFrames(keyFrames);
            return;
        }
    // No key has a point left: the stroke goes.
    const int count = numStrokes();
    // The strokes after the deleted one lie over changed paint, so they are hashed again from
    // their first point.
    if (stroke >= 0 && stroke < count - 1)
        for (int i = stroke; i < count; i++) strokes[unsigned(i)]->hashedPoints = 0;
    const int i = stroke >= 0 ? stroke : count - 1;
    // Counted from 1, this number names the stroke before the deleted one: deleting strokes[3]
    // leaves 3, which is strokes[2]. If notify connects that stroke, deleteStrokeAt disconnects it
    // again.
    strokeIndex->set(i);
    deleteStrokeAt(k);
    paintBuffer.deallocate();
    pOut()->cacheId()->unset();
    editDamage = 0;
    showKeysAfterDeletion();
}

// Moves one point to x, y and, with moveNeighbours and a groupWeight other than 0, takes the
// points beside it along. Offsets are measured from editValues, the copy taken when that array was
// empty, so repeated calls in one drag don't add up. At weight 1, dragging a point from 10 to 12
// and then 15 takes a neighbour at 20 to 22 and then 25, not 27.
void ZuiRetoucher::changeStroke(int stroke, int index, float x, float y, int moveNeighbours,
                                int makeKey) {
    const int k = chooseStroke(stroke);
    if (k < 0) return;
    ZuiRStroke* s = strokes[unsigned(k)];
    const float t = pOut()->time()->asFloat();
    const int c = s->numPoints(t);
    if (c < 1 || index < 0 || index >= c) return;
    if (editValues.getCount() == 0) s->get(t, 3, editValues);
    // The copy may hold fewer points than the stroke has now. At three values a point, index 4
    // needs 15 of them.
    if (unsigned(index) * 3 + 2 >= editValues.getCount()) return;
    const float ox = editValues[unsigned(index) * 3], oy = editValues[unsigned(index) * 3 + 1];
    float rx = s->size * 0.5f, ry = s->size * std::fabs(s->aspect) * 0.5f;
    reach(stroke, rx, ry);
    float cur[3];
    if (!s->get(t, cur, index, 3)) return;
    // For a stroke shown in full, the point's old and new places start the box. With a start or
    // end cut, moving a point can shift where the cuts fall, so the box starts from the whole
    // stroke's rectangle.
    if (s->inPt == 0 && s->outPt == 100) {
        if (!editDamage) {
            const float xs[2] = {cur[0], x}, ys[2] = {cur[1], y};
            startDamage(xs, ys, 2, rx, ry, true);
        } else {
            addToDamage(x, y, rx, ry);
            addToDamage(cur[0], cur[1], rx, ry);
        }
    } else {
        if (!editDamage) s->getRect(t, damageRect);
        addToDamage(x, y, rx, ry);
    }
    const int flag = s->isContinuous() ? 0 : s->isInterpolated() ? 4 : 3;
    const float moved[3] = {x, y, 1.0f};
    if (!s->change(t, moved, index, 3, makeKey, flag)) return;
    const int count = s->numPoints(t);
    float p[3];
    // The segments to both neighbours move with the point, so the neighbours' places belong in the
    // box too.
    if (index - 1 >= 0 && s->get(t, p, index - 1, 3)) addToDamage(p[0], p[1], rx, ry);
    if (index + 1 < count && s->get(t, p, index + 1, 3)) addToDamage(p[0], p[1], rx, ry);
    const float weight = groupWeight->asFloat();
    if (moveNeighbours && weight != 0) {
        const float dx = x - ox, dy = y - oy;
        // The range lo to hi - 1 is the point and one neighbour on each side, clipped to the
        // stroke. For index 4 of 10 points it is 3 to 5, and points 2, 6 and 7 are added to the
        // box as well.
        const int lo = std::max(index - 1, 0), hi = std::min(index + 2, count);
        if (lo - 1 >= 0 && s->get(t, p, lo - 1, 3)) addToDamage(p[0], p[1], rx, ry);
        if (hi + 1 < count && s->get(t, p, hi + 1, 3)) addToDamage(p[0], p[1], rx, ry);
        // The point right after the dragged neighbours ends a segment that moves too.
        if (hi < count && s->get(t, p, hi, 3)) addToDamage(p[0], p[1], rx, ry);
        for (int i = lo; i < hi; i++) {
            if (i == index || unsigned(i) * 3 + 2 >= editValues.getCount()) continue;
            const float ex = editValues[unsigned(i) * 3], ey = editValues[unsigned(i) * 3 + 1],
                        ep = editValues[unsigned(i) * 3 + 2];
            float nx, ny;
            // Weight 1 moves a neighbour by the full drag. Any other weight leaves the share to
            // moveExpr, read at the neighbour's distance in editValues: a share of 0.5 and a dx of
            // 8 move it by 4.
            if (weight == 1) {
                nx = ex + dx;
                ny = ey + dy;
            } else {
                const float d = std::sqrt((ex - ox) * (ex - ox) + (ey - oy) * (ey - oy));
                nx = ex + moveExpr->asFloat(d) * dx;
                ny = ey + moveExpr->asFloat(d) * dy;
            }
            const float v[3] = {nx, ny, ep};
            s->change(t, v, i, 3, makeKey, 0);
            s->cachedLength = -1.0;
            addToDamage(ex, ey, rx, ry);
            addToDamage(nx, ny, rx, ry);
        }
    }
    editDamage = 1;
    markEdited(s, stroke);
    s->getKeyFrames(keyFrames);
}

// Moves the selected points by the drag from x0, y0 to x1, y1. selection holds three floats a
// point, the third being its index in the stroke. Rigid moves each by the full drag; otherwise
// moveExpr scales it by the distance from x0, y0.
void ZuiRetoucher::changeStroke(int stroke, float x0, float y0, float x1, float y1,
                                ZuiIArray<float>& selection, int rigid, int makeKey) {
    const int k = chooseStroke(stroke);
    if (k < 0) return;
    ZuiRStroke* s = strokes[unsigned(k)];
    const float t = pOut()->time()->asFloat();
    const int c = s->numPoints(t);
    if (c < 1 || selection.getCount() == 0) return;
    float rx = s->size * 0.5f, ry = s->size * std::fabs(s->aspect) * 0.5f;
    reach(stroke, rx, ry);
    if (s->inPt == 0 && s->outPt == 100) {
        if (!editDamage) {
            const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
            startDamage(xs, ys, 2, rx, ry, true);
        } else {
            addToDamage(x1, y1, rx, ry);
            addToDamage(x0, y0, rx, ry);
        }
    } else {
        if (!editDamage) s->getRect(t, damageRect);
        addToDamage(x1, y1, rx, ry);
        if (editDamage) addToDamage(x0, y0, rx, ry);
    }
    const int flag = s->isContinuous() ? 0 : s->isInterpolated() ? 4 : 3;
    if (editValues.getCount() == 0) s->get(t, 3, editValues);
    float p[3];
    // An incomplete group at the end is ignored, so 8 values give 2 points. A point selected twice
    // lands in the same place, because its target is worked out from editValues.
    for (unsigned j = 0; 3 * j + 2 < selection.getCount() && int(j) < c; j++) {
        const int i = zuiToInt(selection[3 * j + 2]);
        if (i < 0 || i >= c || unsigned(i) * 3 + 2 >= editValues.getCount()) continue;
        if (i >= 1 && s->get(t, p, i - 1, 3)) addToDamage(p[0], p[1], rx, ry);
        if (i + 1 < c && s->get(t, p, i + 1, 3)) addToDamage(p[0], p[1], rx, ry);
        // Read before the change, because the box must also cover the place the point leaves.
        if (s->get(t, p, i, 3)) addToDamage(p[0], p[1], rx, ry);
        const float ex = editValues[unsigned(i) * 3], ey = editValues[unsigned(i) * 3 + 1],
                    ep = editValues[unsigned(i) * 3 + 2];
        float nx, ny;
        // The grabbed point goes exactly to x1, y1, whatever moveExpr gives at distance 0. The
        // comparison is exact, so x0, y0 must be the point's values in editValues.
        if (ex == x0 && ey == y0) {
            nx = x1;
            ny = y1;
        } else if (!rigid) {
            const float d = std::sqrt((ex - x0) * (ex - x0) + (ey - y0) * (ey - y0));
            nx = ex + moveExpr->asFloat(d) * (x1 - x0);
            ny = ey + moveExpr->asFloat(d) * (y1 - y0);
        } else {
            nx = ex + (x1 - x0);
            ny = ey + (y1 - y0);
        }
        const float v[3] = {nx, ny, ep};
        s->change(t, v, i, 3, makeKey, flag);
        addToDamage(nx, ny, rx, ry);
    }
    editDamage = 1;
    markEdited(s, stroke);
    s->getKeyFrames(keyFrames);
}

// Refreshes the coordinates in a selection from the stroke at the current frame, keeping each
// index. Entries whose index the stroke doesn't have stay as they were.
void ZuiRetoucher::updateSelectedPoints(int stroke, float, ZuiIArray<float>& selection) {
    const int k = chooseStroke(stroke);
    if (k < 0) return;
    ZuiIArray<float> values;
    if (!strokes[unsigned(k)]->get(pOut()->time()->asFloat(), 3, values)) return;
    const int points = int(values.getCount() / 3);
    for (unsigned j = 0; 3 * j + 2 < selection.getCount(); j++) {
        const int i = zuiToInt(selection[3 * j + 2]);
        if (i < 0 || i >= points) continue;
        selection[3 * j] = values[unsigned(i) * 3];
        selection[3 * j + 1] = values[unsigned(i) * 3 + 1];
    }
}

// Returns the number of floats, not of points: 4 points give 12. Without a stroke or values the
// array comes back empty and the result is 0.
int ZuiRetoucher::getStrokeSamples(int stroke, ZuiIArray<float>& values) {
    values.resize(0);
    const int k = chooseStroke(stroke);
    if (k < 0) return 0;
    if (!strokes[unsigned(k)]->get(pOut()->time()->asFloat(), 3, values)) values.resize(0);
    return int(values.getCount());
}

// ---------------------------------------------------------------------------------------
// Keys at a frame

void ZuiRetoucher::addKey(float time, int add, int keyFlags) {
    if (!add) return;
    for (ZuiPlug* plug : {red, green, blue, alpha, brushSize, xCloneOffset, yCloneOffset}) {
        // Read before the curve is asked for, since that call may give the plug a new curve in
        // place of its plain value.
        const float v = plug->asFloat(time);
        if (ZuiCurve* curve = ZuiCurveManager::getCurve(plug, 1)) curve->addCV(time, v, unsigned(keyFlags));
    }
    ZuiRStroke* s = nullptr;
    if (getCurrentTool() == ZuiRStroke::Edit && connectedStroke >= 0 && connectedStroke < numStrokes())
        s = strokes[unsigned(connectedStroke)];
    else if (numStrokes())
        s = strokes[strokes.getCount() - 1];
    // In mode 1 the stroke gets no key, though the node's plugs have been keyed.
    if (s && pFrame->asInt() != 1) s->addTime(time, 0);
}

// Takes away the keys at this frame from the same seven plugs as addKey, then from the connected
// stroke in the Edit tool or else the last one. Here the stroke loses its key in any frame mode.
void ZuiRetoucher::deleteKey(float time) {
    for (ZuiPlug* plug : {red, green, blue, alpha, brushSize, xCloneOffset, yCloneOffset})
        if (ZuiCurve* curve = ZuiCurveManager::getCurve(plug, 1))
            if (ZuiCV* cv = curve->getCV(time)) curve->removeCV(cv, 1);
    ZuiRStroke* s = nullptr;
    if (getCurrentTool() == ZuiRStroke::Edit && connectedStroke >= 0 && connectedStroke < numStrokes()) {
        s = strokes[unsigned(connectedStroke)];
        identityCount = std::max(connectedStroke - 1, 0);
    } else if (numStrokes()) {
        s = strokes[strokes.getCount() - 1];
        // One less than the last stroke's index, like the connected case above: with 5 strokes the
        // last is 4 and this gives 3.
        identityCount = std::max(numStrokes() - 2, 0);
    }
    // Without a stroke only the plugs' keys were removed, and the counters, the buffer and the id
    // stay as they are.
    if (!s) return;
    identityAnchor = -2;
    s->remove(time);
    paintBuffer.deallocate();
    pOut()->cacheId()->unset();
    editDamage = 0;
}
