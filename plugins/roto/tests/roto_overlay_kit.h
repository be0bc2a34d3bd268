// The fixture of the tests that go through the roto editor's overlay control: a script
// document that is the current one, with a headless event source of the toolkit; a RotoShape
// node of 200 by 150 in the document, small shapes of straight or curved vertices, and a
// viewer of the image's size at zoom 1 (image units are viewer pixels) showing the node.
#pragma once

#include "ZuiGlobals.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoControl.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "script_kit.h"
#include "zuui_test.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class RotoOverlayTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        setenv("ZUUI_BACKEND", "headless", 1);
        ASSERT_EQ(ZuiEvSrc::theEvSrc, nullptr) << "an event source is left from another test";
        m_src = new ZuiEvSrc(nullptr);
        ZuiTest::clearDialogs();
        ZuiTest::setStrict(true);
        doc->makeCurrent();
        ZuitpRSList::childmode = -1;
    }
    void TearDown() override {
        viewed()->set(static_cast<void*>(nullptr));
        ZuiTest::deleteWidgets();
        delete m_src;
        ZuiTest::setStrict(false);
        ZuitpRSList::childmode = -1;
        ScriptFxTest::TearDown();
    }
    static ZuiPlug* viewed() { return ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1); }
    // The document's frame; the viewer's repaint asks the node's image there, which is the
    // editor's current time.
    void setFrame(float f) {
        doc->getPlug(ZuiName("time"))->set(f);
        ZuiTest::repaint();
    }

    // A RotoShape node of 200 by 150 in the document, its transform the identity. Its image
    // covers the frame (fillMode 1), so that the viewer places it whole and the view matrix
    // stays the identity whatever the shapes.
    ZuitpRotoShape* roto(const char* name = "Roto1") {
        ZuitpRotoShape* r = new ZuitpRotoShape;
        r->setName(name);
        r->setParent(doc);
        r->getWidth()->set(200);
        r->getHeight()->set(150);
        for (ZuiPlug* p : {r->getXPan(), r->getYPan(), r->getAngle()}) p->set(0.0f);
        for (ZuiPlug* p : {r->getAspectRatio(), r->getXScale(), r->getYScale()}) p->set(1.0f);
        r->getXCenter()->set(100.0f);
        r->getYCenter()->set(75.0f);
        r->getFillMode()->set(1);
        return r;
    }
    // The 25 values of a vertex: every ring at (x, y) (the soft edge moved by (sx, sy), the
    // hole by (hx, hy)), tangent lengths `length` thirds.
    static ZuitpVertex::VData data(float x, float y, float length, float sx = 0, float sy = 0, float hx = 0,
                                   float hy = 0) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        const float offsets[3][2] = {{0, 0}, {hx, hy}, {sx, sy}};
        for (int ring = 0; ring < 3; ring++) {
            float* v = d.values() + 8 * ring;
            v[0] = x + offsets[ring][0], v[1] = y + offsets[ring][1];
            v[2] = 1, v[4] = 1, v[6] = v[7] = length;
        }
        d.values()[24] = 1;
        return d;
    }
    struct Point {
        float x, y;
        float sx = 0, sy = 0; // soft edge offset
        float hx = 0, hy = 0; // hole offset
    };
    // A new shape of the node through the points (straight segments with length 0), unkeyed;
    // its index.
    static int shape(ZuitpRotoShape* r, const std::vector<Point>& points, float length = 0) {
        r->createShape();
        const int s = r->getNbShapes() - 1;
        r->setCurrentShape(s);
        for (const Point& p : points)
            r->createVertex(unsigned(r->getNbVertices(s)))
                ->setKey(0, data(p.x, p.y, length, p.sx, p.sy, p.hx, p.hy), 0);
        for (int i = 0; i < r->getNbVertices(s); i++) r->getVertex(unsigned(i), s)->keySet(0);
        r->getShapeMode()->set(0);
        return s;
    }
    // A square shape with its corners at (x, y) and (x + side, y + side).
    static int square(ZuitpRotoShape* r, float x, float y, float side, float length = 0) {
        return shape(r, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, length);
    }
    // A viewer of 400 by 300 shows the node (an image covering the frame is placed from
    // its centre); its roto control, null when it has none.
    ZuitpRotoControl* show(ZuiNode* n, int w = 400, int h = 300) {
        viewer = ZuiTest::showInViewer(n, w, h, 1);
        ZuiUIOverlay* o = viewer->getOverlay();
        return o ? dynamic_cast<ZuitpRotoControl*>(o->getControl()) : nullptr;
    }
    // The selection of a shape as a string of 0 and 1, vertex by vertex.
    static std::string selection(ZuitpRotoShape* r, int s) {
        std::string out;
        for (ZuitpVertex* v : r->getShape(s)->vertices) out += v->isSelected() ? '1' : '0';
        return out;
    }
    static void select(ZuitpRotoShape* r, int s, const std::string& flags) {
        for (size_t i = 0; i < flags.size() && i < r->getShape(s)->vertices.size(); i++)
            r->getShape(s)->vertices[i]->select(flags[i] == '1');
    }
    // A ring point (0 main, 1 hole, 2 soft edge) of a vertex at the node's output time.
    static ZuiV2<float> point(ZuitpRotoShape* r, int s, int i, int ring = 0) {
        const float* f = r->getVertex(unsigned(i), s)->getCvs(r->getOut()->getTime())->f;
        return {f[8 * ring], f[8 * ring + 1]};
    }

    ZuiViewer* viewer = nullptr;

private:
    ZuiEvSrc* m_src = nullptr;
};
