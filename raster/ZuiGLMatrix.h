// The rasteriser's 4x4 transforms and matrix stacks. A ZuiGLMatrix keeps, beside its sixteen
// values (row by row, acting on column vectors), a set of type bits saying what kind of
// transform it holds, so that products with the identity are skipped, translations and
// scales are applied in place and points take the cheapest transform. Every building step
// multiplies from the left (M' = T * M): a step issued later acts on the result of the
// earlier ones.
//
// A ZuiGLMatrixStack is a fixed stack of 32 entries with copy-on-write pushes: a push only
// counts a use of the top entry, and the entry is copied to the next one when it is about
// to change. The context (ZuiGLContext.h) owns three of them.
#pragma once

#include "ZuiMatrix.h"

class ZuiGLMatrix {
public:
    // Type bits; 0 is the identity.
    enum Type { Translation = 1, Rotation = 2, Scale = 4, General = 8 };

    float m[16];
    int useCount = 1; // stack levels sharing this entry
    int type = 0;

    static const ZuiGLMatrix identity;

    ZuiGLMatrix() : ZuiGLMatrix(identity) {}
    // Stores the values as they are, with type 0 (used for the identity constant).
    ZuiGLMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                float m8, float m9, float m10, float m11, float m12, float m13, float m14,
                float m15);
    // From sixteen values row by row, classified.
    explicit ZuiGLMatrix(const float* v);
    explicit ZuiGLMatrix(const double* v);
    ZuiGLMatrix(const ZuiGLMatrix& o);
    ZuiGLMatrix& operator=(const ZuiGLMatrix& o);

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    // Sets the type bits from the values.
    void setMatrixType();

    // A rotation by angle degrees about the axis (x, y, z) into out; the identity for an
    // angle that is a multiple of 360 or a zero axis.
    static void rotationMatrix(ZuiGLMatrix& out, float angle, float x, float y, float z);

    // Building steps, each multiplied in from the left.
    void rotate(float angle, float x, float y, float z);
    void scale(float x, float y, float z);
    void translate(float x, float y, float z);
    // A perspective about the centre of the rectangle (x0, y0)-(x1, y1) that keeps z = 0 in
    // place, with the eye where the rectangle's height spans fov degrees; aspect is unused.
    void perspective(float fov, float aspect, float x0, float y0, float x1, float y1);

    void preMultiply(const ZuiGLMatrix& b);  // this = b * this
    void postMultiply(const ZuiGLMatrix& b); // this = this * b

    // Points. The 3-vector forms divide by w when the matrix is general and w is neither 0
    // nor 1; the 4-vector form keeps w (the fast paths add the translation as if w were 1).
    void xForm(ZuiV3<float>& out, const ZuiV3<float>& p) const;
    void xForm(ZuiV3<float>& out, const ZuiV2<float>& p) const;
    void xForm(ZuiV4<float>& out, const ZuiV4<float>& p) const;
};

class ZuiGLMatrixStack {
public:
    static const int depth = 32;

    ZuiGLMatrix* top;
    ZuiGLMatrix entries[depth];
    int overflow = 0; // pushes refused for a full stack, not yet popped

    ZuiGLMatrixStack() { reset(); }
    ZuiGLMatrixStack(const ZuiGLMatrixStack&) = delete;
    ZuiGLMatrixStack& operator=(const ZuiGLMatrixStack&) = delete;

    // One entry, the identity, used once; no overflow.
    void reset();

    // Counts a use of the top; false when the stack is full (the overflow is counted).
    bool push();
    // Undoes the cheapest step (an overflow, a use, an entry); false when there is nothing.
    bool pop();
    // Makes the top an entry of its own before it changes: a shared top is copied to the next
    // entry (not copied when copy is false, for a top about to be overwritten).
    void makePrivate(bool copy = true);
};
