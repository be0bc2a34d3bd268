// The node view's model of a script's top level: the nodes it shows (one box each, a group
// node as one box), their image connections, and where each box lies: at the position the
// user left it, kept in the user-settings registry under "nodeView.<node>.pos", or laid out
// automatically (inputs at the top, each node below the lowest of its inputs, siblings side
// by side without overlap). Graph coordinates are pixels at zoom 1 with y up; a position is
// the centre of the node's box.
#pragma once

#include "ZuiName.h"

#include <vector>

class ZuiNode;
class ZuiPlug;
class ZuiScript;

class ZuiNodeGraph {
public:
    enum Kind { Input, Operator, Output };
    enum { BoxHeight = 22, MinBoxWidth = 72, RowStep = 56, Gap = 16, PortRadius = 5 };

    struct Node {
        ZuiNode* node;
        ZuiName name;
        Kind kind;
        bool group;
        std::vector<ZuiPlug*> inputs; // public image inputs, in plug order
        ZuiPlug* output;              // the public image output, or null
        float x, y;                   // the box's centre
        int w, h;
        bool stored; // placed where the user left it

        float left() const { return x - float(w) / 2; }
        float right() const { return x + float(w) / 2; }
        float bottom() const { return y - float(h) / 2; }
        float top() const { return y + float(h) / 2; }
        // Input i's port on the top edge, the output's at the middle of the bottom edge.
        void inputPort(int i, float& px, float& py) const;
        void outputPort(float& px, float& py) const;
        bool contains(float px, float py) const {
            return px >= left() && px <= right() && py >= bottom() && py <= top();
        }
    };
    // Image input `input` of node `to` reads the output of node `from`.
    struct Edge {
        int from, to, input;
    };

    // Gathers the nodes and connections of the script's top level and places them. The
    // nodes named in `moved` are shifted by (dx, dy) from where they would be, before the
    // nodes below them are placed (a drag in progress).
    void build(ZuiScript* script, const std::vector<ZuiName>& moved = {}, float dx = 0,
               float dy = 0);

    std::vector<Node> nodes;
    std::vector<Edge> edges;

    int find(const ZuiNode* n) const;
    int find(const ZuiName& name) const;
    // The rectangle holding every box; false when there is no node.
    bool bounds(float& l, float& b, float& r, float& t) const;
    // The first centre at x or to the right of it where a box w wide at height y overlaps no
    // box (nor comes closer than the gap).
    float freeX(float x, float y, int w) const;

    // Whether a child of the script is shown: an image node or a group made by the script.
    static bool shows(ZuiNode* n);
    static Kind kindOf(ZuiNode* n, bool hasInputs, bool hasOutput);
    static int boxWidth(const ZuiName& name);
    // The node of the script's top level that makes the image an input reads (through
    // fan-outs and a node's inner nodes), or null.
    static ZuiNode* producerOf(ZuiPlug* input, ZuiScript* script);
    // Whether `node` is `upstream` or reads from it, directly or not: connecting node's
    // output to an input of `upstream` would close a cycle.
    static bool dependsOn(ZuiNode* node, ZuiNode* upstream, ZuiScript* script);

    // The positions the user left nodes at, kept in the user-settings registry as "x y".
    static ZuiName positionKey(const ZuiName& node);
    static bool storedPosition(const ZuiName& node, float& x, float& y);
    static void storePosition(const ZuiName& node, float x, float y);
    static void dropPosition(const ZuiName& node);
    static void renamePosition(const ZuiName& from, const ZuiName& to);

    // The add-node menu's catalogue: the image script functions that the start-up headers
    // declare, by family (the header's name in a startup folder, or the folder's below it),
    // families and functions in name order.
    struct Family {
        ZuiName name;
        std::vector<ZuiName> functions;
    };
    static std::vector<Family> families();
    // The script text that makes a node with the function and its start-up defaults: images
    // unconnected, a text without a default empty, a number 0. Null for no image function.
    static ZuiName creatorCall(const ZuiName& function);

private:
    void place(const std::vector<ZuiName>& moved, float dx, float dy);
    // Places the boxes not marked in `placed`, sources first (`order`), each below its
    // producers.
    void layOut(const std::vector<int>& order, const std::vector<std::vector<int>>& producers,
                std::vector<char> placed);
    // freeX among the boxes marked in `among` (all when null).
    float freeAmong(const std::vector<char>* among, float x, float y, int w) const;
};
