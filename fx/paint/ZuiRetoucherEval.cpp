// The paint node's evaluation: the output identity that chains the strokes' hashes (equal
// texts mean equal painted results) and decides when the paint buffer is stale, the key of
// the base's image cache, the output's channels, domain and depths, the damaged region for
// interactive redraw, and the key times shown on "keyFrames".
#include "ZuiRetoucher.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiMath.h"
#include "ZuiRStroke.h"
#include "ZuiSPlug.h"

#include <algorithm>
#include <cmath>

// Pulls on the node's plugs arrive at eval, which computes the value for the plug asked for,
// stores it there and, except for the key times, hands on to the base class. Several branches
// first read the output's cache identity and discard it, because evaluating it refreshes state the
// others share: the input identities, frame size, pixel units and whether the paint buffer still
// exists. The identity is built incrementally, with identityCount marking how many strokes are
// already hashed and identityAnchor the last visible one among them. Visibility is judged at the
// script time, so a change of time restarts the chain.
bool ZuiRetoucher::isVisible(int i) const {
    return strokes[unsigned(i)]->validAtTime(scriptTime()->asFloat()) != 0;
}

// Recomputed on each call and stops at the first visible stroke. With no strokes the loop does not
// run and the answer is 1.
int ZuiRetoucher::updateNothingVisible() {
    nothingVisible = 1;
    for (int i = 0; i < numStrokes(); i++)
        if (isVisible(i)) {
            nothingVisible = 0;
            break;
        }
    return nothingVisible;
}

// Both input identities are part of the text, so they must be up to date before a stroke is named.
// The hash prints as a signed number: 0xFFFFFFFF appears as -1.
ZuiName ZuiRetoucher::strokeIdentity(uint32_t hash) const {
    return ZuiName::sprintf("%s(%s,%s,%d)", className().text(), in1Identity.text(),
                            in2Identity.text(), int32_t(hash))
        .compress();
}

ZuiName ZuiRetoucher::outputIdentity() {
    ZuiIPlug* out = pOut();
    const ZuiName id1 = internalInput(0)->getCacheId();
    const ZuiName id2 = revealCount ? internalInput(1)->getCacheId() : ZuiName();
    ZuiSPlug* settings = getSettings();
    const float xu = settings ? settings->xPixelUnit()->asFloat() : 1.0f;
    const float yu = settings ? settings->yPixelUnit()->asFloat() : 1.0f;
    const float t = scriptTime()->asFloat();
    const int n = numStrokes();

    if (id1 != in1Identity || id2 != in2Identity) {
        // When only the second identity differs, the buffer is dropped here only if revealCount is
        // nonzero.
        if (id1 != in1Identity || revealCount) paintBuffer.deallocate();
        in1Identity = id1;
        in2Identity = id2;
        workBytes = out->getBytes();
        frameWidth = out->getWidth();
        frameHeight = out->getHeight();
        rowBytes = frameWidth * workBytes * 4;
        identityCount = 0;
    }
    if (t != identityTime) identityCount = 0;
    // Strokes after the current one are hashed afresh.
    for (int i = std::max(strokeIndex->asInt(), 0); i < n; i++) strokes[unsigned(i)]->hashedPoints = 0;
    // The pixel units go into every hash, so a change forgets the hashed points of all strokes and
    // restarts the chain.
    if (xu != lastXPixelUnit || yu != lastYPixelUnit) {
        lastXPixelUnit = xu;
        lastYPixelUnit = yu;
        for (ZuiRStroke* s : strokes) s->hashedPoints = 0;
        identityCount = 0;
    }
    // Kept because the steps below overwrite the anchor, and the test for an invisible last stroke
    // needs the value from entry.
    const int anchorBefore = identityAnchor;
    if (identityCount <= 0) {
        identityCount = 0;
        identityAnchor = -1;
    }
    // The value -2 asks for a search: the anchor becomes the nearest visible stroke below
    // identityCount, or -1 if there is none.
    if (identityAnchor == -2) {
        identityAnchor = -1;
        for (int i = std::min(identityCount, n) - 1; i >= 0; i--)
            if (isVisible(i)) {
                identityAnchor = i;
                break;
            }
    }
    // The chain continues from the anchor the strokes before identityCount left.
    bool found = identityAnchor >= 0 && identityAnchor < n;
    if (!found) identityAnchor = -1;
    for (int i = identityCount; i < n; i++) {
        identityCount = i;
        if (!isVisible(i)) continue;
        ZuiRStroke* s = strokes[unsigned(i)];
        // Invisible strokes are left out of the chain. With strokes 0, 1 and 2 and only 1
        // invisible, stroke 2 is hashed from the hash of 0, and stroke 0 starts from 0.
        const uint32_t prev =
            found && identityAnchor >= 0 && identityAnchor < i ? strokes[unsigned(identityAnchor)]->hash : 0;
        if (s->genHash(prev, xu, yu, t)) paintBuffer.deallocate();
        s->identity = strokeIdentity(s->hash);
        found = true;
        identityAnchor = i;
    }
    identityCount = n;

    ZuiName id;
    if (n == 0 || !isVisible(n - 1)) {
        if (found) {
            ZuiRStroke* a = strokes[unsigned(identityAnchor)];
            id = strokeIdentity(a->hash);
            a->identity = id;
            // With the last stroke invisible, the result ends at the anchor, so the buffer
            // survives only if both the anchor and the time are unchanged.
            if (!(identityAnchor == anchorBefore && t == identityTime)) paintBuffer.deallocate();
        } else {
            id = ZuiName::sprintf("%s(%s,%s)", className().text(), id1.text(), id2.text()).compress();
            paintBuffer.deallocate();
        }
    } else {
        ZuiRStroke* last = strokes[unsigned(n - 1)];
        // The last stroke chains from the visible stroke before it, whether or not the loop
        // above just hashed it: a full pass asked for by a move of the current stroke must
        // give the same hash as the chain did.
        uint32_t prev = 0;
        for (int i = n - 2; i >= 0; i--)
            if (isVisible(i)) {
                prev = strokes[unsigned(i)]->hash;
                break;
            }
        // genHash must stay on the left of the "or": with the operands swapped, a change of time
        // would skip it and leave the hash stale for the identity below.
        if (last->genHash(prev, xu, yu, t) || t != identityTime) paintBuffer.deallocate();
        id = strokeIdentity(last->hash);
        last->identity = id;
        identityAnchor = n - 1;
    }
    // Stored last, since the tests above compare against the time of the previous evaluation.
    identityTime = t;
    return id;
}

void ZuiRetoucher::computeDamage() {
    ZuiIPlug* out = pOut();
    out->cacheId()->asVoid();
    const ZuiIRect dod = out->getDod();
    // A pending edit already has its rectangle, so it is only clipped to the domain.
    if (editDamage) {
        damageRect = damageRect.intersect(dod);
        return;
    }
    if (!paintBuffer.getData()) {
        damageRect = dod;
        return;
    }
    const float t = scriptTime()->asFloat(), outTime = out->time()->asFloat();
    bool any = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float p[3];
    // Starts where painting stopped: earlier strokes, and the first paintedPoints points of this
    // one, are already in the buffer.
    for (int i = std::max(paintedStroke, 0); i < numStrokes(); i++) {
        ZuiRStroke* s = strokes[unsigned(i)];
        // Absolute values keep the half sizes positive for a negative size or aspect. Size 20 with
        // aspect 0.5 gives 10 and 5.
        const double rx = std::fabs(s->size * 0.5), ry = std::fabs(s->size * s->aspect * 0.5);
        const int count = s->numPoints(t);
        for (int k = i == paintedStroke ? paintedPoints : 0; k < count; k++) {
            if (!s->get(outTime, p, k, 3)) continue;
            // The first point sets the box outright; merging it with the initial zeros would
            // stretch the box to the origin.
            if (!any) {
                x1 = p[0] - rx;
                y1 = p[1] - ry;
                x2 = p[0] + rx;
                y2 = p[1] + ry;
                any = true;
            } else {
                x1 = std::min(x1, p[0] - rx);
                y1 = std::min(y1, p[1] - ry);
                x2 = std::max(x2, p[0] + rx);
                y2 = std::max(y2, p[1] + ry);
            }
        }
    }
    if (!any) {
        damageRect = ZuiIRect();
        return;
    }
    // The box, in stroke coordinates, is scaled to pixels with a margin and clipped to the
    // domain.
    const ZuiIRect box(zuiFloorToInt(x1 * lastXPixelUnit - 3.5), zuiFloorToInt(y1 * lastYPixelUnit - 3.5),
                       zuiCeilToInt(x2 * lastXPixelUnit + 3.5), zuiCeilToInt(y2 * lastYPixelUnit + 3.5));
    // With a pixel unit of 1 and x from 40 to 60, the box spans floor(36.5) = 36 to ceil(63.5) =
    // 64 before clipping.
    damageRect = box.intersect(dod);
}

int ZuiRetoucher::eval(ZuiPlug* p) {
    ZuiIPlug* out = pOut();
    if (p == out->cacheId()) {
        p->set(outputIdentity());
    } else if (p == cacheIds) {
        p->set(updateNothingVisible() ? innerCrop->getOut()->getCacheId()
                                      : getOutputBytes()->getOut()->getCacheId());
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        int m;
        if (updateNothingVisible()) {
            m = innerCrop->getOut()->getActive();
        } else {
            m = internalInput(0)->getActive() | (revealCount ? internalInput(1)->getActive() : 0) |
                (numStrokes() ? 15 : 0);
            // A changed channel set makes the buffer stale even when the identity stays the same.
            if (m != activeChannels) {
                activeChannels = m;
                paintBuffer.deallocate();
            }
        }
        p->set(m & 15);
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        const ZuiIRect frame(0, 0, out->getWidth(), out->getHeight());
        if (updateNothingVisible())
            m_dod = innerCrop->getOut()->getDod().intersect(frame);
        else
            m_dod = numStrokes() ? frame : internalInput(0)->getDod().intersect(frame);
        // The plug receives an address, so the rectangle is a member that outlives this call.
        p->set(static_cast<void*>(&m_dod));
    } else if (p == getIBytes()) {
        // Work is done in at least 2 bytes per channel: inputs of 1 and 1 give 2, inputs of 1 and
        // 4 give 4.
        p->set(std::max({2, in1->getBytes(), in2->getBytes()}));
    } else if (p == getOBytes()) {
        out->cacheId()->asVoid();
        p->set(updateNothingVisible() ? in1->getBytes() : std::max(in1->getBytes(), in2->getBytes()));
    } else if (p == damagedRegion) {
        computeDamage();
        p->set(static_cast<void*>(&damageRect));
    } else if (p == keyFrames) {
        p->set(0);
        // A valid connected stroke takes precedence; otherwise the last stroke supplies the keys,
        // unless the Edit tool is current.
        if (connectedStroke >= 0 && connectedStroke < numStrokes())
            strokes[unsigned(connectedStroke)]->getKeyFrames(keyFrames);
        else if (getCurrentTool() != ZuiRStroke::Edit && numStrokes())
            strokes[strokes.getCount() - 1]->getKeyFrames(keyFrames);
        return 0;
    }
    return ZuiNadic::eval(p);
}
