// What the tests of the two nodes that move an image by tracked points (Stabilize and
// MatchMove) check alike: the own plugs by place, name and saved flag, the four default
// tracks, keys set on a track position, the keys found after retiming, and a hook that hears
// the node's plugs come and go.
#pragma once

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiNode.h"
#include "ZuiTrackedMove.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Own plug k of a node: its name, and whether the saved form writes it.
struct OwnPlugRow {
    int k;
    const char* name;
    bool saved;
};

// The rows' plugs, then what both nodes hold at the end of their plug list: the tracking plug
// last, trackType notifying, the node's transform an output.
template <class N> void expectOwnPlugs(N* n, std::initializer_list<OwnPlugRow> rows) {
    for (const OwnPlugRow& r : rows) {
        ZuiPlug* p = n->own(r.k);
        ASSERT_NE(p, nullptr) << r.k;
        EXPECT_EQ(std::string(p->getName().text()), r.name) << r.k;
        EXPECT_EQ(p->getFlag(ZuiPlug::Hidden) == 0, r.saved) << r.name;
    }
    EXPECT_EQ(n->getNthPlug(n->getNbPlugs() - 1), n->own(N::Tracking));
    EXPECT_TRUE(n->own(N::TrackType)->getFlag(ZuiPlug::Notify));
    EXPECT_EQ(n->own(N::NodeTransform)->getIO(), ZuiPlug::Output);
}

// The four tracks of a new node: the first visible and enabled, the others not, named track1
// to track4.
template <class N> void expectDefaultTracks(N* n) {
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(n->own(N::VisibleTrack1 + i)->asInt(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(n->own(N::ModifyTrack1 + i)->asInt(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(n->box(i + 1, N::Name)->asString(),
                  ZuiName(("track" + std::to_string(i + 1)).c_str()));
    }
}

// Keys track1X through setKey: 12 then 13 at the input's frame 4 (the second replacing the
// first), 20 at frame 9; answers the plug.
template <class N> ZuiPlug* keyTrack1X(N* n) {
    ZuiPlug* x = n->own(N::Track1X);
    n->getIn()->time()->set(4.0f);
    n->setKey(x, 12.0f);
    n->setKey(x, 13.0f);
    n->getIn()->time()->set(9.0f);
    n->setKey(x, 20.0f);
    ZuiCurve* cx = ZuiCurveManager::getCurve(x->getLogicalUpdater(), 0);
    EXPECT_NE(cx, nullptr);
    if (!cx) return x;
    EXPECT_EQ(cx->getNbCVs(), 2);
    EXPECT_NE(cx->getCV(4), nullptr);
    if (cx->getCV(4)) {
        EXPECT_EQ(cx->getCV(4)->val, 13.0);
    }
    EXPECT_NE(cx->getCV(9), nullptr);
    if (cx->getCV(9)) {
        EXPECT_EQ(cx->getCV(9)->val, 20.0);
    }
    return x;
}

// A plug's curve holds keys at exactly these frames.
struct KeyedFrames {
    ZuiPlug* plug;
    std::vector<double> frames;
};
inline void expectKeyedFrames(std::initializer_list<KeyedFrames> rows) {
    for (const KeyedFrames& r : rows) {
        SCOPED_TRACE(r.plug->getName().text());
        ZuiCurve* c = ZuiCurveManager::getCurve(r.plug->getLogicalUpdater(), 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getNbCVs(), int(r.frames.size()));
        for (double f : r.frames) {
            EXPECT_NE(c->getCV(f), nullptr) << f;
        }
    }
}

// Hears the plugs added to and removed from a node, by name ("+name", "-name").
class TrackedMovePlugHook : public ZuiHook {
public:
    explicit TrackedMovePlugHook(ZuiNode* n) : ZuiHook(n, ZuiName("trackedMoveTest")) {}
    void notify(Event e, void* data) override {
        if (e != PlugAdded && e != PlugRemoved) return;
        const ZuiPlug* p = static_cast<const ZuiPlug*>(data);
        heard.push_back(std::string(e == PlugAdded ? "+" : "-") + (p ? p->getName().text() : "?"));
    }
    std::vector<std::string> heard;
};
