// The base of the rasteriser's generators: a drawing whose render uses only its context's
// members is drawn by every worker at once, each on its share with a context of its own, and
// gives the image of the one-thread path at every depth; the base's identity names the class.
#include "ZuiGLRender.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Image passes of threaded nodes that found a context current for the C calls: the workers
// must draw with their own context's members and leave the current-context stack alone.
std::atomic<int> g_glShapesSawCurrent{0};

// Shapes at positions that are sums of halves and quarters: shifting them by the whole rows
// and columns where shares start is exact in floats, so shares compute the very coverages of
// the whole strip.
class GlShapesTestNode : public ZuiGLRender {
public:
    GlShapesTestNode(int w, int h, int bytes, bool threaded, const char* name = "GlShapes")
        : m_name(name) {
        m_threaded = threaded;
        getWidth()->set(w);
        getHeight()->set(h);
        getBytes()->set(bytes);
        setParent(ZuiNode::getRoot());
    }
    ZuiName className() const override { return ZuiName(m_name); }
    void render(ZuiGLContext& c) override {
        if (m_threaded && c.getSurface() && ZuiGLContext::current()) g_glShapesSawCurrent++;
        c.xglColor4f(1, 0.5f, 0.25f, 0.75f);
        c.xglBegin(XGL_POLYGON);
        for (float v : {2.25f, 1.5f, 30.75f, 4.0f, 12.5f, 20.25f}) c.xglVertex2f(v, v * 0.5f + 1);
        c.xglEnd();
        c.xglColor4f(0, 1, 0.5f, 1);
        c.xglBegin(XGL_BEZIER);
        const float p[] = {20, 2, 34, 2, 34, 18, 20, 18, 6, 18, 6, 2, 20, 2};
        for (int i = 0; i < 14; i += 2) c.xglVertex2f(p[i], p[i + 1]);
        c.xglEnd();
        c.xglPointSize(2.5f);
        c.xglBegin(XGL_POINTS);
        c.xglVertex2f(5.5f, 19.25f);
        c.xglVertex2f(30.25f, 21.5f);
        c.xglEnd();
    }

private:
    const char* m_name;
};

class GlRenderThreads : public FxTest {};

TEST_F(GlRenderThreads, WorkersGiveTheOneThreadImageAtEveryDepth) {
    const ZuiIRect region(0, 0, 37, 23);
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        GlShapesTestNode* single = new GlShapesTestNode(37, 23, bytes, false);
        GlShapesTestNode* threaded = new GlShapesTestNode(37, 23, bytes, true);
        EXPECT_TRUE(threaded->isThreaded());
        EXPECT_EQ(threaded->getResult()->getDod(), single->getResult()->getDod());
        EXPECT_EQ(threaded->getPublicOut()->getActive(), 15);
        WorkerPull one = pullWithWorkers(single->getPublicOut(), region, 1, 6);
        ASSERT_TRUE(one.complete);
        // Shares by rows (strips of 9 rows) and by columns (strips of 2 rows on 8 workers).
        for (int workers : {1, 8})
            for (int strip : {9, 2}) {
                SCOPED_TRACE(workers * 100 + strip);
                WorkerPull many = pullWithWorkers(threaded->getResult(), region, workers, strip);
                ASSERT_TRUE(many.complete);
                EXPECT_EQ(many.color, one.color);
                EXPECT_EQ(many.depth, one.depth);
            }
        EXPECT_EQ(g_glShapesSawCurrent.load(), 0);
        // The image is not empty.
        double full = 0;
        for (unsigned char c : one.color) full += c;
        EXPECT_GT(full, 0);
    }
    ZuiThread::setMaxThread(1);
}

TEST_F(GlRenderThreads, TheBaseIdentityNamesTheClass) {
    GlShapesTestNode* a = new GlShapesTestNode(37, 23, 2, false, "GlShapesA");
    GlShapesTestNode* b = new GlShapesTestNode(37, 23, 2, false, "GlShapesB");
    EXPECT_STREQ(a->getPublicOut()->getCacheId().expand().text(), "GlShapesA(37,23,2)");
    EXPECT_STREQ(b->getPublicOut()->getCacheId().expand().text(), "GlShapesB(37,23,2)");
}

} // namespace
