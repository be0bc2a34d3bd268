// The paint node's interactive painting: strokes begun, extended and ended with the pen's
// pressure and the paint-frame mode, stepping back and forward through the strokes,
// deleting them, and the stroke plugs' flags while the node is saved. Each edit lowers the
// identity counters only as far as its change reaches, so that the next evaluation rehashes
// and repaints no more than it must.
#include "ZuiRetoucher.h"

#include "ZuiCurveManager.h"
#include "ZuiICache.h"
#include "ZuiRStroke.h"

#include <algorithm>

// Turns the pen's pressure into the value stored with a point: the raw pressure, or 1 when
// constPressure is 1, goes on x, pressureCurve is read after that, and the result is scaled by
// maxPressure as a percentage. With maxPressure 50, a curve value of 0.8 becomes 0.4. The scale
// stays at 0.001 or more, so a maxPressure of 0 doesn't wipe the pressure out.
float ZuiRetoucher::mapPressure(float pressure) {
    if (constPressure->asInt() == 1) pressure = 1.0f;
    x->set(pressure);
    pressure = pressureCurve->asFloat();
    return pressure * std::max(maxPressure->asFloat() / 100.0f, 0.001f);
}

// The request is kept on the output cache, not in the node: bgnStroke and movStroke write -1 while
// a new stroke grows, and endStroke settles it to 1 for a snapshot or 0 otherwise.
void ZuiRetoucher::setCacheRequest(int request) { getOutputCache()->force = request; }

int ZuiRetoucher::cacheRequest() const { return getOutputCache()->force; }

// Begins a stroke at the current frame, or in mode 2 keys the last stroke again when tool and
// hardSoft still match it. movStroke extends whichever stroke is last, so the stroke begun here
// has to sit at the end of the list.
void ZuiRetoucher::bgnStroke(float px, float py, float pressure) {
    ZuiPlug* outId = pOut()->cacheId();
    outId->asVoid();
    editDamage = 0;
    damageRect = ZuiIRect();
    const float t = pOut()->time()->asFloat();
    const int mode = pFrame->asInt();
    ZuiRStroke* last = numStrokes() ? strokes[strokes.getCount() - 1] : nullptr;
    if (mode == 2 && last && !newStrokeFlag && getCurrentTool() == last->tool &&
        hardSoft->asInt() == last->spray) {
        // Drawing again in mode 2: a flag-4 key of the last stroke at this frame.
        ZuiIArray<float> point;
        point.append(px);
        point.append(py);
        point.append(mapPressure(pressure));
        // A key already at this frame is replaced, so its earlier points are lost and the new key
        // starts with this one point.
        if (last->getTimeFlag(t) != -1) last->remove(t);
        addStrokePlugCVs(last);
        last->addTime(t, last->valuesPerPoint, point, 4);
        last->getKeyFrames(keyFrames);
        paintedPoints = 0;
        last->hashedPoints = 0;
        paintBuffer.deallocate();
        outId->unset();
        return;
    }
    ZuiRStroke* s = new ZuiRStroke(this, nullptr);
    s->hashedPoints = 0;
    strokes.append(s);
    const float p = mapPressure(pressure);
    copyRule(alpha, s, ZuiRStroke::Alpha, false);
    copyRule(blue, s, ZuiRStroke::Blue, false);
    copyRule(green, s, ZuiRStroke::Green, false);
    copyRule(red, s, ZuiRStroke::Red, false);
    s->tool = getCurrentTool();
    s->mask = getCurrentMask();
    s->useSource = 0;
    s->parallel = 1;
    s->snapshot = 0;
    s->toolFlag = 0;
    s->spray = hardSoft->asInt();
    s->continuous = 1;
    s->setHashName(ZuiName());
    copyRule(brushSize, s, ZuiRStroke::Size, false);
    copyRule(aspectRatio, s, ZuiRStroke::Aspect, false);
    copyRule(opacity, s, ZuiRStroke::Opacity, false);
    s->initializeTool();
    // Only a Clone stroke takes offsets here. A Reveal stroke is counted, because undoing or
    // deleting it lowers revealCount by the same test.
    if (s->tool == ZuiRStroke::Clone) {
        copyRule(xCloneOffset, s, ZuiRStroke::XOff, false);
        copyRule(yCloneOffset, s, ZuiRStroke::YOff, false);
    } else if (s->tool == ZuiRStroke::Reveal) {
        revealCount++;
    }
    // strokeToolChanged reads lastTool to know which settings to put aside, so it has to start out
    // equal to the tool.
    s->lastTool = s->tool;
    s->addPointValues(0, t, px, py, p, 0, mode != 0, mode == 2);
    s->getKeyFrames(keyFrames);
    newStrokeFlag = 0;
    outId->unset();
    setCacheRequest(-1);
    // Set after the append, since notify clamps the index to the number of strokes. The index
    // counts from 1, so the new stroke's number is the count itself.
    strokeIndex->set(numStrokes());
}

void ZuiRetoucher::movStroke(float px, float py, float pressure) {
    pOut()->cacheId()->asVoid();
    if (numStrokes()) {
        const float t = pOut()->time()->asFloat();
        const float p = mapPressure(pressure);
        ZuiRStroke* last = strokes[strokes.getCount() - 1];
        // The number of points at this frame is also the index just past the last one, so the
        // point is appended.
        last->addPointValues(last->numPoints(t), t, px, py, p, 0, 0, 0);
        pOut()->cacheId()->unset();
    }
    setCacheRequest(-1);
}

// Closes the stroke: one without points at this frame, or with mask 0, is deleted again. Otherwise
// it becomes a snapshot when the count divides evenly, so an interval of 5 picks the 5th and 10th
// strokes. The test for an interval above 0 also guards the modulo.
void ZuiRetoucher::endStroke() {
    if (!numStrokes()) return;
    ZuiRStroke* s = strokes[strokes.getCount() - 1];
    if (s->numPoints(pOut()->time()->asFloat()) == 0 || s->mask == 0) {
        delStrokes(0, -2);
        return;
    }
    const int every = snapshotInterval->asInt();
    if (every > 0 && numStrokes() % every == 0) {
        setCacheRequest(1);
        s->hashedPoints = 0;
        s->snapshot = 1;
        pOut()->cacheId()->unset();
    } else {
        setCacheRequest(0);
    }
}

// Moves up to n strokes from the end of strokes to undoneStrokes, where fwdStroke takes them back
// in reverse, restoring the order. The strokes change lists and stay allocated. With 3 strokes and
// n of 5, all 3 move.
void ZuiRetoucher::bwdStroke(int n) {
    if (!numStrokes() || n < 1) return;
    // connectedStroke is an index into strokes, so it is given up before the list shrinks.
    if (connectedStroke != -1) disconnectStroke();
    const int moving = std::min(n, numStrokes());
    for (int k = 0; k < moving; k++) {
        ZuiRStroke* s = strokes[strokes.getCount() - 1];
        strokes.removeByIndex(strokes.getCount() - 1);
        undoneStrokes.append(s);
        if (s->tool == ZuiRStroke::Reveal && revealCount > 0) revealCount--;
    }
    const int count = numStrokes();
    // Compared as unsigned numbers: a negative identityCount gives way to the count.
    if (unsigned(count) < unsigned(identityCount)) identityCount = count;
    identityAnchor = -2;
    if (getCurrentTool() == ZuiRStroke::Edit) {
        if (count) {
            connectStroke(strokes[unsigned(count - 1)]);
            connectedStroke = count - 1;
        }
    } else if (count) {
        strokes[unsigned(count - 1)]->getKeyFrames(keyFrames);
    } else if (ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 0)) {
        curve->removeCVs();
        curve->damage(2);
    }
    paintBuffer.deallocate();
    editDamage = 0;
    pOut()->cacheId()->unset();
    // In the Edit tool connectedStroke already equals count - 1 here, so notify finds nothing to
    // reconnect.
    strokeIndex->set(count);
}

void ZuiRetoucher::fwdStroke(int n) {
    if (!undoneStrokes.getCount() || n < 1) return;
    if (connectedStroke != -1) disconnectStroke();
    const int moving = std::min(n, int(undoneStrokes.getCount()));
    for (int k = 0; k < moving; k++) {
        ZuiRStroke* s = undoneStrokes[undoneStrokes.getCount() - 1];
        undoneStrokes.removeByIndex(undoneStrokes.getCount() - 1);
        strokes.append(s);
        s->hashedPoints = 0;
        if (s->tool == ZuiRStroke::Reveal) revealCount++;
    }
    // The chain is rebuilt from the first stroke (also when stepping into an empty list).
    identityCount = 0;
    identityAnchor = -2;
    const int count = numStrokes();
    if (getCurrentTool() == ZuiRStroke::Edit && count) {
        connectStroke(strokes[unsigned(count - 1)]);
        connectedStroke = count - 1;
    } else if (count) {
        strokes[unsigned(count - 1)]->getKeyFrames(keyFrames);
    }
    pOut()->cacheId()->unset();
    paintBuffer.deallocate();
    editDamage = 0;
    strokeIndex->set(count);
}

// Deletes one stroke, or every stroke when all is set. An index of -2 means the last one; an index
// within the list is first swapped to the end, which keeps the others in order; any other index
// does nothing. With A B C D and index 1 the swaps give A C D B, and B goes.
void ZuiRetoucher::delStrokes(int all, int index) {
    if (all) {
        for (int k = numStrokes(); k > 0; k--) delStrokes(0, -2);
        return;
    }
    const int n = numStrokes();
    if (n == 0) return;
    if (index >= 0 && index < n) {
        for (int i = index; i + 1 < n; i++) strokes.swap(i, i + 1);
    } else if (index != -2) {
        return;
    }
    ZuiRStroke* victim = strokes[unsigned(n - 1)];
    if (victim->tool == ZuiRStroke::Reveal && revealCount > 0) revealCount--;
    // Set while the victim is still listed. notify may connect a stroke in answer, and the
    // disconnect that follows drops it before the list changes.
    strokeIndex->set(index >= 0 ? index : n - 1);
    disconnectStroke();
    strokes.removeByIndex(unsigned(n - 1));
    delete victim;
    editDamage = 0;
    // Strokes ahead of the deleted one keep their identities. A deletion at the end lowers the
    // counter only if it reached past the new count.
    if (index >= 0)
        identityCount = index;
    else if (unsigned(n - 1) < unsigned(identityCount))
        identityCount = n - 1;
    identityAnchor = -2;
    paintBuffer.deallocate();
    pOut()->cacheId()->unset();
    if (ZuiCurve* curve = ZuiCurveManager::getCurve(keyFrames, 1)) {
        curve->removeCVs();
        curve->damage(2);
    }
    const int tool = getCurrentTool();
    if (tool != ZuiRStroke::Edit && numStrokes())
        strokes[strokes.getCount() - 1]->getKeyFrames(keyFrames);
    else if (tool == ZuiRStroke::Edit && strokeIndex->asInt() > 0 && strokeIndex->asInt() <= numStrokes())
        strokes[unsigned(strokeIndex->asInt() - 1)]->getKeyFrames(keyFrames);
}

void ZuiRetoucher::setFlagSPlugs(int flag, int on) {
    ZuiPlug* plugs[13];
    strokePlugs(plugs);
    for (ZuiPlug* p : plugs) p->setFlag(unsigned(flag), on, 0);
    keyFrames->setFlag(unsigned(flag), on, 0);
}
