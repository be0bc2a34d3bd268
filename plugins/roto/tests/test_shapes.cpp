// Roto shape entries: the keyed centre, bones between shapes (families of two and three
// levels), the point moves they drive, the bone and colour texts and the shape digest.
#include "ZuiAnim.h"
#include "ZuiMDA.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "script_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class RotoShapesTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        node = new ZuitpRotoShape;
        node->setParent(ZuiNode::getRoot());
    }
    // A shape of the points, filling the last (empty) shape or a new one; its entry.
    ZuitpRSList* shape(const std::vector<ZuiV2<float>>& points) {
        node->createShape();
        const int s = node->getNbShapes() - 1;
        node->setCurrentShape(s);
        for (const ZuiV2<float>& p : points) {
            ZuitpVertex* v = node->createVertex(unsigned(node->getShape(s)->getNbVertices()));
            ZuitpVertex::VData d;
            std::memset(&d, 0, sizeof d);
            for (int r = 0; r < 3; r++) {
                float* x = d.values() + 8 * r;
                x[0] = p.x, x[1] = p.y, x[2] = 1, x[4] = 1, x[6] = 1, x[7] = 1;
            }
            v->setKey(0, d, 0);
        }
        return node->getShape(s);
    }
    // The ring point of vertex i of an entry at t.
    static ZuiV2<float> point(ZuitpRSList* e, unsigned i, float t, int ring = 0) {
        ZuitpVertex::VData d;
        e->vertices[i]->getData(t, d);
        return {d.values()[8 * ring], d.values()[8 * ring + 1]};
    }

    ZuitpRotoShape* node = nullptr;
};

TEST_F(RotoShapesTest, NewEntryAndCentre) {
    ZuitpRSList::childmode = 3;
    ZuitpRSList* e = node->getShape(0);
    ZuitpRSList fresh(ZuiName("shapeX"), 5, node);
    EXPECT_EQ(ZuitpRSList::childmode, -1);
    for (float c : fresh.colorValues) {
        EXPECT_EQ(c, 1.0f);
    }
    EXPECT_EQ(fresh.autoCenter, 1);
    EXPECT_EQ(fresh.centerAnimated, 0);
    EXPECT_EQ(fresh.centerX, 100.0f);
    EXPECT_EQ(fresh.rotLength, 50.0f);
    EXPECT_EQ(fresh.parent, nullptr);

    e->setCenterX(20, 3, 0);
    EXPECT_EQ(e->getCenterX(9), 20.0f);
    EXPECT_EQ(e->centerAnimated, 0);
    e->setCenterX(30, 5, 1);
    EXPECT_EQ(e->centerAnimated, 1);
    EXPECT_EQ(e->autoCenter, 0);
    ZuiIArray<float> times;
    for (int s = 0; s < 3; s++) {
        EXPECT_EQ(e->centerKeys(s).getTimes(times), 1) << s;
    }
    EXPECT_EQ(e->getCenterY(5), 100.0f);
    e->setCenterX(31, 5, 1); // the same time: replaced
    e->setCenterX(40, 7, 1); // another time: x only
    EXPECT_EQ(e->centerKeys(0).getTimes(times), 2);
    EXPECT_EQ(e->centerKeys(1).getTimes(times), 1);
    EXPECT_EQ(e->getCenterX(5), 40.0f); // the cache of centerTime 5 holds the hand value
    e->getCenterY(9);
    EXPECT_EQ(e->getCenterX(5), 31.0f);
    e->centerY = 55; // the cache at centerTime is answered as it stands
    EXPECT_EQ(e->getCenterY(e->centerTime), 55.0f);
    e->delKey(5);
    e->delKey(7);
    EXPECT_EQ(e->centerKeys(0).getTimes(times), 0);
    EXPECT_EQ(e->centerAnimated, 1);
}

TEST_F(RotoShapesTest, LinksAndBones) {
    ZuitpRSList* a = shape({{0, 0}, {10, 0}, {10, 10}});
    ZuitpRSList* b = shape({{20, 0}, {30, 0}, {30, 10}});
    ZuitpRSList* c = shape({{40, 0}, {50, 0}, {50, 10}});
    a->tpaddChild(b, 0);
    b->tpaddChild(c, 0);
    EXPECT_EQ(b->parent, a);
    for (ZuitpRSList* refused : {c, b, a}) {
        c->tpaddChild(refused, 0); // itself or an ancestor
    }
    EXPECT_EQ(c->getNbChilden(), 0);
    EXPECT_EQ(a->parent, nullptr);

    // A move of the top carries children and grandchildren, centres included.
    a->tpmoveChild(node, 5, -2, 0);
    EXPECT_EQ(point(b, 1, 0).x, 35.0f);
    EXPECT_EQ(point(c, 2, 0, 2).y, 8.0f);
    EXPECT_EQ(c->getCenterX(0), 105.0f);
    EXPECT_EQ(c->getCenterY(0), 98.0f);

    // Scaling from the geometry of the pick: mode 1 scales only the soft edge about each
    // child's own centre; mode 0 every ring and the centres about the given centre.
    for (ZuitpRSList* e : {b, c}) {
        e->getVertices();
        e->centerStart[0] = e->getCenterX(0);
        e->centerStart[1] = e->getCenterY(0);
    }
    a->scaleChild(node, 2, 2, 0, 0, 0, 1);
    EXPECT_EQ(point(b, 0, 0).x, 25.0f);                        // main ring stays
    EXPECT_EQ(point(b, 0, 0, 2).x, (25.0f - 105) * 2 + 105);   // about b's centre
    EXPECT_EQ(b->getCenterX(0), 105.0f);
    a->scaleChild(node, 2, 2, 0, 0, 0, 0);
    EXPECT_EQ(point(b, 0, 0).x, 50.0f);
    EXPECT_EQ(b->getCenterX(0), 210.0f);

    // Rotating by 90 degrees about the origin from the pick.
    a->rotateChild(node, 90, 0, 0, 0);
    EXPECT_NEAR(point(b, 0, 0).y, 25.0f, 1e-4);
    EXPECT_NEAR(b->getCenterX(0), -98.0f, 1e-4); // the centre of the pick, (105, 98), turned
    // Mode 4: every ring of each child about its own centre, which stays.
    b->getVertices();
    const float x0 = point(b, 0, 0).x, centre = b->getCenterX(0);
    a->scaleChild(node, 0.5f, 0.5f, 0, 0, 0, 4);
    EXPECT_NEAR(point(b, 0, 0).x, (x0 - centre) * 0.5f + centre, 1e-4);
    EXPECT_NEAR(point(b, 0, 0, 1).x, (x0 - centre) * 0.5f + centre, 1e-4);
    EXPECT_EQ(b->getCenterX(0), centre);

    // A second parent takes the child from the first.
    ZuitpRSList* d = shape({{0, 50}, {5, 50}, {5, 55}});
    d->tpaddChild(c, 0);
    EXPECT_EQ(b->getNbChilden(), 0);
    EXPECT_EQ(c->parent, d);
    c->tpremoveBone();
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(d->getNbChilden(), 0);
}

// Adopting with auto-key: the child's centre is keyed at the parent's key times, holding
// its own value there, and its points follow; entries without vertices work too.
TEST_F(RotoShapesTest, AdoptingWithKeys) {
    ZuitpRSList* parent = shape({{0, 0}, {10, 0}, {10, 10}});
    parent->setCenterX(100, 0, 1);
    parent->setCenterX(110, 10, 1);
    parent->setCenterY(100, 10, 1);
    // The centre cache shows the last value set until another time is asked for.
    parent->getCenterY(5);
    parent->getCenterY(0);
    ZuitpRSList* child = shape({{20, 0}, {30, 0}, {30, 10}});
    ZuitpRSList* grandchild = shape({{40, 0}, {50, 0}, {50, 10}});
    grandchild->setCenterX(130, 0, 0);
    child->tpaddChild(grandchild, 0);
    parent->tpaddChild(child, 1);
    EXPECT_EQ(parent->autoCenter, 0);
    ZuiIArray<float> times;
    EXPECT_EQ(child->centerKeys(0).getTimes(times), 2);
    EXPECT_EQ(child->getCenterX(10), 100.0f); // its own value at each of the parent's times
    // The grandchild follows the parent's track with its offset (30), its points along.
    EXPECT_EQ(grandchild->getCenterX(10), 140.0f);
    EXPECT_EQ(point(grandchild, 0, 10).x, 50.0f);
    ZuitpRSList empty(ZuiName("lone"), 9, node);
    ZuitpRSList emptyChild(ZuiName("loneChild"), 10, node);
    empty.tpaddChild(&emptyChild, 1);
    EXPECT_EQ(emptyChild.parent, &empty);
    emptyChild.tpremoveBone();
}

TEST_F(RotoShapesTest, PointMoves) {
    ZuitpRSList* s = shape({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    node->getQsShape()->asInt();
    node->moveVertex(0, 7, 0, 1, 1, 0, -1, 0); // a shape out of range: nothing
    EXPECT_TRUE(node->getQsShape()->isValid());
    node->createShape(); // an empty shape only invalidates
    node->getQsShape()->asInt();
    node->moveVertex(0, 1, 0, 1, 1, 0, -1, 0);
    EXPECT_FALSE(node->getQsShape()->isValid());
    // A keyed vertex moved at 0 keeps its key at 10.
    ZuitpVertex::VData keyed = *s->vertices[3]->getCvs(0);
    s->vertices[3]->setKey(0, keyed, 1);
    keyed.values()[0] = -5;
    s->vertices[3]->setKey(10, keyed, 1);
    node->moveVertex(3, 0, 0, 2, 12, 0, -1, 0);
    EXPECT_EQ(s->vertices[3]->getCvs(0)->f[0], 2.0f);
    EXPECT_EQ(s->vertices[3]->getCvs(0)->f[1], 12.0f);
    EXPECT_EQ(s->vertices[3]->getCvs(10)->f[0], -5.0f); // the keys again at another time
    struct Case {
        int lock;
        bool neighbourStays;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        node->getTangentLock()->set(c.lock);
        const float before = s->vertices[0]->getCvs(0)->f[4]; // vertex 0's right control x
        const float prevLeft = s->vertices[1]->getCvs(0)->f[2];
        node->moveVertex(1, 0, 0, 12, 1, 0, -1, 0);
        EXPECT_EQ(point(s, 1, 0).x, 12.0f);
        EXPECT_EQ(point(s, 1, 0).y, 1.0f);
        EXPECT_EQ(s->vertices[1]->keySet(), 1);
        EXPECT_EQ(std::fabs(s->vertices[0]->getCvs(0)->f[4] - before) < 1e-4f, c.neighbourStays)
            << c.lock << ": " << before << " " << s->vertices[0]->getCvs(0)->f[4];
        EXPECT_NE(s->vertices[1]->getCvs(0)->f[2], prevLeft); // the moved vertex's own follow
        node->moveVertex(1, 0, 0, 10, 0, 0, -1, 0);
    }
}

TEST_F(RotoShapesTest, TextsAndDigest) {
    ZuitpRSList two(ZuiName("c2"), 2, node), three(ZuiName("c3"), 3, node),
        four(ZuiName("c4"), 4, node);
    ZuitpRSList* e = &two;
    e->tpbuildChild(&three);
    e->tpbuildChild(&four);
    EXPECT_EQ(e->getstringsize(), 240);
    std::string text(size_t(e->getstringsize()), '\0');
    e->writeBones(&text[0]);
    EXPECT_STREQ(text.c_str(), "t2,1,100.000000,100.000000,2,3,4");
    e->setCenterX(100, 1, 1);
    e->writeBones(&text[0]);
    EXPECT_EQ(std::count(text.begin(), text.end(), '@'), 2);
    e->children.clear();
    ZuiName colors;
    three.shapeId = 0;
    three.writeColors(colors);
    EXPECT_STREQ(colors.text(),
                 "0,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000");

    ZuitpRSList* s = shape({{0, 0}, {10, 0}, {10, 10}});
    const ZuiM4f identity = ZuiM4f::identity;
    // Without vertices: 124 bytes of layer, colours, the incoming words (high then low
    // halves) and the matrix.
    {
        unsigned char bytes[124];
        const float layer = 3;
        std::memcpy(bytes, &layer, 4);
        std::memcpy(bytes + 4, four.colorValues, 32);
        const uint32_t words[6] = {0, 1, 0x12345678u, 2, 0, 3};
        std::memcpy(bytes + 36, words, 24);
        std::memcpy(bytes + 60, identity.m, 64);
        unsigned long long want[3] = {1, 2, 3};
        ZuiMDA::tiger192(bytes, 124, want);
        unsigned long long got[3] = {1, 0x1234567800000002ull, 3};
        four.getDigest(got, &identity, 0, 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(got[i], want[i]) << i;
        }
    }
    auto digest = [&](ZuitpRSList* entry, const ZuiM4f& m, int layer) {
        std::vector<unsigned long long> d = {1, 2, 3};
        entry->getDigest(d.data(), &m, 0, layer);
        return d;
    };
    const auto base = digest(s, identity, 0);
    EXPECT_EQ(digest(s, identity, 0), base);
    EXPECT_NE(digest(&four, identity, 0), base);
    EXPECT_NE(digest(s, identity, 1), base);
    ZuiM4f moved = identity;
    moved.translate(1, 0, 0);
    EXPECT_NE(digest(s, moved, 0), base);
    s->colorValues[5] = 0.5f;
    EXPECT_NE(digest(s, identity, 0), base);
    s->colorValues[5] = 1;
    const float cached = s->vertices[0]->getCvs(4)->f[0];
    node->moveVertex(2, 0, 0, 11, 10, 0, -1, 0);
    EXPECT_NE(digest(s, identity, 0), base);
    EXPECT_EQ(s->vertices[0]->getCvs(4)->f[0], cached);
}

} // namespace
