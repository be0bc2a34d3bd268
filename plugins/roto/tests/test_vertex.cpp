// The roto vertex: ring links, control points, segment samples, keys, and the plain and
// compressed texts, on small rings of a RotoShape node.
#include "ZuiAnim.h"
#include "ZuiDigits.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "capture.h"
#include "script_kit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class RotoVertexTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        node = new ZuitpRotoShape;
        node->setParent(ZuiNode::getRoot());
    }
    // A ring of the points, every ring on the same points, automatic tangents of length 1.
    void ring(const std::vector<ZuiV2<float>>& points) {
        for (const ZuiV2<float>& p : points) {
            ZuitpVertex* v = node->createVertex(unsigned(node->getNbVertices(0)));
            v->setKey(0, data(p.x, p.y), 0);
        }
    }
    static ZuitpVertex::VData data(float x, float y) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        for (int r = 0; r < 3; r++) {
            float* v = d.values() + 8 * r;
            v[0] = x, v[1] = y, v[2] = 1, v[3] = 0, v[4] = 1, v[5] = 0, v[6] = 1, v[7] = 1;
        }
        d.values()[24] = 1;
        return d;
    }
    ZuitpVertex* vertex(unsigned i) { return node->getVertex(i, 0); }
    static std::string text(char* t) {
        std::string s = t ? t : "";
        std::free(t);
        return s;
    }

    ZuitpRotoShape* node = nullptr;
};

TEST_F(RotoVertexTest, RingLinks) {
    EXPECT_EQ(node->getVertex(0, 0), nullptr);
    ZuitpVertex* first = node->createVertex(0);
    EXPECT_EQ(first->getNext(), first);
    EXPECT_EQ(first->getPrev(), first);
    const ZuitpVertex::VData* d = first->getCvs(0);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d->f[i], 0.0f) << i; // control points on the point
    }
    node->createVertex(9); // past the end: appended
    node->createVertex(2);
    ZuitpVertex* front = node->createVertex(0);
    EXPECT_EQ(node->getNbVertices(0), 4);
    EXPECT_EQ(node->getNbVertices(-5), 4);
    EXPECT_EQ(vertex(0), front);
    EXPECT_EQ(vertex(4), front); // modulo the count
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(vertex(i)->getName(), ZuiName(("cv" + std::to_string(i + 1)).c_str()));
        EXPECT_EQ(vertex(i)->getNext(), vertex((i + 1) % 4));
        EXPECT_EQ(vertex(i)->getPrev(), vertex((i + 3) % 4));
    }
}

TEST_F(RotoVertexTest, ControlPoints) {
    ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const ZuitpVertex::VData d = *vertex(1)->getCvs(0);
    // At (10, 0) between (0, 0) and (10, 10): the automatic directions are (-1, -1) and
    // (1, 1); each control point lies a third of its neighbour's distance away.
    for (int r = 0; r < 3; r++) {
        const float* p = d.f + 8 * r;
        EXPECT_FLOAT_EQ(p[0], 10);
        EXPECT_NEAR(p[2], 10 - 10 / 3.0 / std::sqrt(2.0), 1e-4);
        EXPECT_NEAR(p[3], -10 / 3.0 / std::sqrt(2.0), 1e-4);
        EXPECT_NEAR(p[4], 10 + 10 / 3.0 / std::sqrt(2.0), 1e-4);
        EXPECT_NEAR(p[5], 10 / 3.0 / std::sqrt(2.0), 1e-4);
    }
    // Dragged control points give values that give them back.
    ZuitpVertex::VData moved = d;
    moved.f[2] = 8, moved.f[3] = -3, moved.f[4] = 13, moved.f[5] = 1;
    ZuitpVertex::setRCvs(moved, *vertex(0)->getCvs(0), *vertex(2)->getCvs(0));
    ZuitpVertex::VData again = moved;
    vertex(1)->setVData(again, {0, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 0}, {10, 10});
    for (int i = 2; i < 6; i++) {
        EXPECT_NEAR(again.f[i], moved.f[i], 1e-4) << i;
    }
    // A control point on its point: length 0, direction (0, 0), not normalised.
    ZuitpVertex::VData onPoint = d;
    onPoint.f[2] = 10, onPoint.f[3] = 0;
    ZuitpVertex::setRCvs(onPoint, *vertex(0)->getCvs(0), *vertex(2)->getCvs(0));
    EXPECT_EQ(onPoint.values()[2], 0.0f);
    EXPECT_EQ(onPoint.values()[3], 0.0f);
    EXPECT_EQ(onPoint.values()[6], 0.0f);
    // Build mode: the first and last vertex of the current, last shape get none.
    node->getShapeMode()->set(1);
    for (unsigned i : {0u, 3u}) {
        vertex(i)->dirty();
        const ZuitpVertex::VData* open = vertex(i)->getCvs(0);
        EXPECT_EQ(open->f[2], open->f[0]) << i;
        EXPECT_EQ(open->f[5], open->f[1]) << i;
    }
    vertex(1)->dirty();
    EXPECT_NE(vertex(1)->getCvs(0)->f[2], 10.0f);
}

TEST_F(RotoVertexTest, Samples) {
    ring({{0, 0}, {32, 0}, {32, 32}});
    for (int ringArg : {0, 1, 2, 7}) {
        unsigned count = 0;
        const float* s = vertex(0)->getSamples(count, ringArg);
        ASSERT_EQ(count, 32u) << ringArg;
        const ZuitpVertex::VData a = *vertex(0)->getCvs(), b = *vertex(1)->getCvs();
        EXPECT_EQ(s[0], a.f[0]);
        // Point 1 is P0 plus the first difference; point 32 is P3 exactly.
        const float first = -0.090850830078125f * a.f[0] + 0.087982177734375f * a.f[4] +
                            0.002838134765625f * b.f[2] + 0.000030517578125f * b.f[0];
        EXPECT_NEAR(s[2], a.f[0] + first, 1e-4);
        EXPECT_EQ(s[64], b.f[0]);
        EXPECT_EQ(s[65], b.f[1]);
    }
    // Inner control points on their points (tangent lengths 0) do not make a segment
    // straight unless both are exactly at the origin. Samples into the caller's storage.
    ZuitpVertex::VData noTangents = data(0, 0);
    noTangents.values()[6] = noTangents.values()[7] = 0;
    vertex(0)->setKey(0, noTangents, 0);
    ZuitpVertex::VData atEnd = data(32, 0);
    atEnd.values()[6] = 0;
    vertex(1)->setKey(0, atEnd, 0);
    ZuitpVertex::Samples own[3];
    vertex(0)->getSamples(own);
    EXPECT_EQ(own[0].count, 32u);
    atEnd = noTangents; // the next point at the origin too
    vertex(1)->setKey(0, atEnd, 0);
    vertex(0)->getSamples(own);
    EXPECT_EQ(own[0].count, 1u);
    EXPECT_EQ(own[2].count, 1u);
}

TEST_F(RotoVertexTest, Keys) {
    ring({{0, 0}, {10, 0}, {10, 10}});
    ZuitpVertex* keyed = vertex(0);
    keyed->setKey(5, data(1, 1), 1);
    keyed->setKey(5, data(2, 2), 1);         // the same time: replaced
    keyed->setKey(5.0001f, data(3, 3), 1);   // another time: added
    ZuiIArray<float> times;
    EXPECT_EQ(keyed->getNBkeys(times), 2);
    keyed->setKey(10, data(7, 7), 0); // by hand, not keyed
    EXPECT_EQ(keyed->getCvs(10)->f[0], 7.0f);
    EXPECT_EQ(keyed->getCvs(11)->f[0], 3.0f); // the keys again
    ZuitpVertex* plain = vertex(1);
    plain->setKey(10, data(8, 8), 0);
    EXPECT_EQ(plain->getCvs(10)->f[0], 8.0f);
    EXPECT_EQ(plain->getCvs(11)->f[0], 8.0f);
    EXPECT_EQ(keyed->getCvs(5)->f[0], 2.0f);
    keyed->delKey(5);
    keyed->delKey(5.0001f);
    EXPECT_EQ(keyed->getNBkeys(times), 0);
    EXPECT_EQ(keyed->isAnimated(), 1); // delKey never un-keys
    plain->setKey(1, data(1, 0), 1);
    plain->setKey(2, data(2, 0), 1);
    plain->retime(10);
    EXPECT_EQ(plain->getNBkeys(times), 2);
    EXPECT_EQ(times[0], 11.0f);
    EXPECT_EQ(times[1], 12.0f);
}

TEST_F(RotoVertexTest, Texts) {
    ring({{0, 0}, {10, 0}, {10, 10}});
    ZuitpVertex* v = vertex(0);
    v->setKey(0, data(1.5f, -2.25f), 0);
    EXPECT_EQ(v->getstringsize(), 5000);
    std::string plain(size_t(v->getstringsize()), '\0');
    v->write(&plain[0]);
    EXPECT_EQ(plain.compare(0, 2, "vt"), 0);
    ZuitpVertex* back = node->createVertex(3, plain.c_str());
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(back->currentValues()[i], v->currentValues()[i]) << i;
    }
    // Keys in the "v" text.
    v->setKey(1, data(1, 1), 1);
    v->setKey(4, data(4, 2), 1);
    std::string keyed(size_t(v->getstringsize()), '\0');
    v->write(&keyed[0]);
    ZuitpVertex* keyedBack = node->createVertex(4, keyed.c_str());
    ZuiIArray<float> times;
    EXPECT_EQ(keyedBack->getNBkeys(times), 2);
    EXPECT_EQ(keyedBack->getCvs(4)->f[1], 2.0f);

    // Compressed texts: keys bit for bit; the text is kept until a key changes.
    const std::string compressed = text(v->writeCompressed());
    EXPECT_EQ(v->keys().getHashName(), ZuiName(compressed.c_str()));
    ZuitpVertex* c = node->createVertexFromCompressed(5, compressed.c_str());
    EXPECT_EQ(c->isAnimated(), 1);
    EXPECT_EQ(text(c->writeCompressed()), compressed);
    v->setKey(6, data(6, 6), 1);
    EXPECT_NE(text(v->writeCompressed()), compressed);

    struct Lone {
        float time;
        int animated;
    } lones[] = {{-1.0f, 0}, {3.0f, 1}};
    for (const Lone& l : lones) {
        ZuiIArray<float> values;
        for (int i = 0; i < 25; i++) values.append(float(i) / 4);
        // A store of one key, written as it stands.
        ZuitpVertex probe(ZuiName("probe"), ZuiPlug::Input);
        probe.keys().addTime(l.time, 25, values, 0);
        const std::string t = text(probe.compressStroke());
        ZuitpVertex* r = node->createVertexFromCompressed(0, t.c_str());
        EXPECT_EQ(r->isAnimated(), l.animated) << l.time;
        EXPECT_EQ(r->keys().numTimes(), l.animated) << l.time;
        EXPECT_EQ(r->currentValues()[5], 1.25f) << l.time;
    }
    // A vertex without keys comes back without keys, with its values.
    ZuitpVertex* unkeyed = node->createVertex(0);
    unkeyed->setKey(0, data(9, 9), 0);
    ZuitpVertex* u = node->createVertexFromCompressed(0, text(unkeyed->writeCompressed()).c_str());
    EXPECT_EQ(u->isAnimated(), 0);
    EXPECT_EQ(u->keys().numTimes(), 0);
    EXPECT_EQ(u->currentValues()[0], 9.0f);
    // A rejected text leaves the store as it was and names the owner node.
    MessageCapture m;
    c->readCompressed("0000000000000000");
    EXPECT_NE(m.text().find(std::string(node->getFullName().text()) +
                            " - corrupted input data (length)"),
              std::string::npos)
        << m.text();
    EXPECT_EQ(c->getNBkeys(times), 2);
}

// Saved shapes: shape markers with compressed vertex texts, and "v" tokens of data version 4.
TEST_F(RotoVertexTest, RotoShapeRebuildsShapes) {
    ring({{0, 0}, {10, 0}, {10, 10}});
    std::string v[3];
    for (unsigned i = 0; i < 3; i++) v[i] = text(vertex(i)->writeCompressed());
    std::string plain(5000, '\0');
    vertex(1)->write(&plain[0]);
    plain.resize(std::strlen(plain.c_str()));
    std::string data4 = "v4n|" + plain + "|" + plain + "|";
    ZuiDigits::Options o;
    o.lastWordLittle = true;
    std::string shapeData;
    ZuiDigits::deflateCounted(reinterpret_cast<const uint8_t*>(data4.c_str()), data4.size() + 1,
                              shapeData, o);
    MessageCapture m;
    load(doc, "Roto2 = RotoShape(720, 486, 1, \"v1.1\", 0, 0, 0, 1, 1, 1, 360, 243, 0, 0.5, 0, 0, "
              "\"_QSShape\", \"" + v[0] + "\", \"" + v[1] + "\", \"" + v[2] + "\", \"_QSShape\", \"" +
                  v[0] + "\", \"" + shapeData + "\");\n");
    ZuitpRotoShape* r = nodeOf<ZuitpRotoShape>(doc, "Roto2");
    ASSERT_NE(r, nullptr) << m.text();
    EXPECT_EQ(m.text(), "");
    ASSERT_EQ(r->getNbShapes(), 3);
    EXPECT_EQ(r->getNbVertices(0), 3);
    EXPECT_EQ(r->getNbVertices(1), 1);
    EXPECT_EQ(r->getNbVertices(2), 2); // the "n" token, then two "v" tokens
    EXPECT_EQ(r->getVertex(1, 0)->currentValues()[0], 10.0f);
    EXPECT_EQ(r->getVertex(1, 2)->currentValues()[0], 10.0f);
    delete r;
}

// A long ring evaluates without a recursion as deep as the ring.
TEST_F(RotoVertexTest, LongRingEvaluates) {
    const unsigned n = 100000;
    for (unsigned i = 0; i < n; i++) {
        ZuitpVertex* v = node->createVertex(i);
        v->setKey(0, data(float(i % 100), float(i / 100)), 0);
    }
    const ZuitpVertex::VData* d = vertex(n / 2)->getCvs(3);
    EXPECT_EQ(d->f[0], float((n / 2) % 100));
    EXPECT_EQ(vertex(0)->getCvs(3)->f[1], 0.0f);
}

} // namespace
