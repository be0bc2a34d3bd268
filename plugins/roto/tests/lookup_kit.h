// What the tests of the plug-in's range lookups (ColorMatch, CCorrect) share: nodes made by a
// script on a small colour, a 9x2 ramp of explicit pixels at any depth, settings by plug name,
// and the identity and definition ids as texts.
#pragma once

#include "ZuiLookup.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

class RangeLookupTest : public ScriptFxTest {
protected:
    // Nodes <prefix>1, <prefix>2 ... made by a script with the declaration's defaults of
    // `creator`, on a 9x2 8-bit colour G. The script replaces the document's nodes made
    // before.
    template <class N> std::vector<N*> lookups(const char* creator, const char* prefix, int n) {
        std::string text = "G = Color(9, 2, 1, 0.5, 0.25, 0.75, 1, 0);\n";
        for (int k = 1; k <= n; k++)
            text += prefix + std::to_string(k) + " = " + creator + "(G);\n";
        load(doc, text);
        std::vector<N*> nodes;
        for (int k = 1; k <= n; k++)
            nodes.push_back(nodeOf<N>(doc, (prefix + std::to_string(k)).c_str()));
        return nodes;
    }
    // A 9x2 generator of 18 explicit pixels at a depth, feeding `to`: pixel i holds the four
    // values values(u, v) gives for u = i / 17 (alpha, blue, green, red, on the 0..1 scale,
    // stored as rounded levels at 8 and 16 bits).
    template <class F> TestGen* feedPixels(ZuiIPlug* to, int bytes, F&& values) {
        GenParams g;
        g.width = 9;
        g.height = 2;
        g.dod = ZuiIRect(0, 0, 9, 2);
        g.bytes = bytes;
        const double full = bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
        for (int i = 0; i < 18; i++) {
            double v[4];
            values(i / 17.0, v);
            for (double x : {v[0], v[1], v[2], v[3], 0.0})
                g.pixels.push_back(bytes == 4 ? x : std::floor(x * full + 0.5));
        }
        TestGen* gen = makeGen(g);
        to->connect(gen->getOut());
        return gen;
    }
    static void setPlugs(ZuiNode* n, const std::vector<std::pair<const char*, float>>& settings) {
        for (const auto& s : settings) n->getPlug(s.first)->set(s.second);
    }
    static std::string identityText(ZuiLookup* n) {
        return n->getOut()->getCacheId().expand().text();
    }
    // Plug `plug` set to a on one node and to b on another: their identities and their red
    // tables are shared (one entry, counted twice) exactly when `same` says.
    struct RoundingCase {
        const char* plug;
        float a, b;
        bool same;
    };
    static void expectRedShared(ZuiLookup* one, ZuiLookup* two, const RoundingCase& c) {
        one->getPlug(c.plug)->set(c.a);
        two->getPlug(c.plug)->set(c.b);
        EXPECT_EQ(identityText(one) == identityText(two), c.same);
        ZuiLookupEntry* e1 = one->getEntry(3);
        ZuiLookupEntry* e2 = two->getEntry(3);
        ASSERT_NE(e1, nullptr);
        EXPECT_EQ(e1 == e2, c.same);
        EXPECT_EQ(e1->getRefCount(), c.same ? 2 : 1);
    }
    // The statement of a saved document that starts with `start` ("K1 = CCorrect("), up to its
    // semicolon, with the white space squeezed out.
    static std::string savedStatement(const std::string& saved, const char* start) {
        const std::string statement = squeezed(saved.substr(saved.find(start)));
        return statement.substr(0, statement.find(';') + 1);
    }
    // Channel c's definition id, empty when the channel has none.
    static std::string defIdText(ZuiLookup* n, int c) {
        const ZuiName id = n->defId(c)->asString();
        return id.isNull() ? "" : id.text();
    }
};
