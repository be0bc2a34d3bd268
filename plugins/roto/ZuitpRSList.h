// ZuitpRSList: one shape of a RotoShape node. An entry is a plug only for its name and its
// allocation from the plug pool (which serves the larger derived size from its temporary
// pool); the node keeps its entries in its own shape list, never among its plugs.
//
// The entry owns the shape's vertices in ring order, and holds the shape's colours, its
// place in the drawing order, its animated centre (the pivot of the editor's transform box)
// and rotate handle, keyed in three stores of one float, and its bone links: at most one
// parent and any number of children, forming a forest. Moving, turning or scaling a shape
// moves its descendants the same way through the node's point moves. The entry writes its
// bone and colour texts and folds its geometry at a time into the node's image digest.
//
// Every entry knows its node from creation, so that an entry without vertices can reach the
// node's time and point moves.
#pragma once

#include "ZuiArray.h"
#include "ZuiMatrix.h"
#include "ZuiPlug.h"

#include <memory>
#include <vector>

class ZuiAnim;
class ZuitpRotoShape;
class ZuitpVertex;

class ZuitpRSList : public ZuiPlug {
public:
    // An empty shape named `name` of the node with the initial values of a new shape: colours
    // 1, rotate handle at angle 0 and length 50, centre (100, 100), shape index and layer
    // `index`. Ends any wait of a shape for a child (childmode -1).
    ZuitpRSList(const ZuiName& name, int index, ZuitpRotoShape* node = nullptr);
    ~ZuitpRSList() override;

    int getNbVertices() const { return int(vertices.size()); }
    ZuitpRotoShape* getNode() const { return m_node; }

    // The centre and the rotate handle's angle at a time; setting them with key non-zero
    // keys them at that time (the first key of each store at once).
    float getCenterX(float t);
    float getCenterY(float t);
    float getCenterRot(float t);
    void setCenterX(float value, float t, int key);
    void setCenterY(float value, float t, int key);
    void setCenterRot(float value, float t, int key);
    void delKey(float t);
    void retime(float dt);
    ZuiAnim& centerKeys(int which) { return *m_stores[which]; } // 0 x, 1 y, 2 angle

    // Links.
    int getNbChilden() const { return int(children.size()); }
    // Adopts child (detached first from a former parent); the entry itself or one of its
    // ancestors is refused. With autoKey 1 the child's centre is keyed at each of this
    // entry's key times and its points follow.
    void tpaddChild(ZuitpRSList* child, int autoKey);
    int tplookforparnet(const ZuitpRSList* entry) const;
    void tpbuildChild(ZuitpRSList* child);
    void tpremoveChild(ZuitpRSList* child);
    void tpremoveBone();

    // Captures the point halves of the vertices at the node's time into savedPoints.
    int getVertices();
    // The descendants moved by (dx, dy), turned about (cx, cy), or scaled (mode: the node's
    // Editmode; 0 all rings and centres about (cx, cy), 1 soft edge, 2 hole, 3 main about
    // each child's own centre, 4 all rings about each child's own centre).
    void tpmoveChild(ZuitpRotoShape* node, float dx, float dy, int key);
    void rotateChild(ZuitpRotoShape* node, float angle, float cx, float cy, int key);
    void scaleChild(ZuitpRotoShape* node, float sx, float sy, float cx, float cy, int key,
                    int mode);
    void moveShape(ZuitpRSList* reference, int key);
    // The bones to the children and theirs, in the caller's colour and stipple: per child a
    // closed kite from this centre through the points a third of the way out 10 degrees to
    // either side, and the child's centre; centres at the node's time.
    void DrawBones();
    void applybone(ZuitpRSList* reference);

    // The bone text and its buffer size, and the colour text.
    int getstringsize();
    virtual void writeBones(char* buffer, int unused = 0);
    virtual void writeColors(ZuiName& name);

    // Folds the shape at t (layer, colours, the matrix, every vertex's point half) into the
    // running digest, through records of its own.
    void getDigest(unsigned long long digest[3], const ZuiM4f* matrix, float t, int layer,
                   int unused = 0);

    static int childmode;

    std::vector<ZuitpVertex*> vertices;
    std::vector<float> savedPoints;
    std::vector<ZuitpRSList*> children;
    int layer = 0;
    int shapeId = 0;
    float colorValues[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ZuitpRSList* parent = nullptr;
    int boxShown = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float boxCopy[4] = {};
    float lastBox[4] = {};
    int autoCenter = 1;
    int centerAnimated = 0;
    float centerX = 100;
    float centerY = 100;
    float centerStart[2] = {};
    float boxAnchor[2] = {};
    float rotAngle = 0;
    float rotLength = 50;
    float scaleX = 1, scaleY = 1;
    float centerTime = 0;

private:
    // One keyed set: `which` is the store set, `order` the stores in the order their first
    // keys go in.
    void setCenter(int which, float value, float t, int key, const int order[3]);
    // The node's time.
    float now() const;
    // Moves one ring point of vertex i through the node's point moves (ring 0 main, 1 hole,
    // 2 soft edge).
    void movePoint(int ring, unsigned i, float t, float x, float y, int key);

    ZuitpRotoShape* m_node;
    std::unique_ptr<ZuiAnim> m_stores[3];
    ZuiIArray<float> m_storeValues[3];
};
