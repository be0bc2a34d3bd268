// Points and the matrices of geometric transforms: ZuiM3f, a 3x3 float matrix for 2-D
// transforms in homogeneous coordinates, and the 4x4 matrices ZuiM4f (float) and ZuiM4d
// (double). Matrices are stored row by row and map column vectors. Every building step
// (rotate, scale, shear, translate) multiplies the matrix on the left by the step's
// elementary matrix, so each step applies after the transform built so far.
#pragma once

template <class T> struct ZuiV2 { T x, y; };

template <class T> struct ZuiV3 { T x, y, z; };

template <class T> struct ZuiV4 { T x, y, z, w; };

template <class T> class ZuiM4;
typedef ZuiM4<float> ZuiM4f;
typedef ZuiM4<double> ZuiM4d;

class ZuiM3f {
public:
    // m0 m1 m2 / m3 m4 m5 / m6 m7 m8; a point (x, y) is the column (x, y, 1) and the
    // translation is m2, m5.
    float m[9];

    static const ZuiM3f identity;

    constexpr ZuiM3f() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {} // the identity
    constexpr ZuiM3f(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                     float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    bool operator==(const ZuiM3f& o) const;

    // Building steps; the angle is in degrees, counter-clockwise in a y-up frame.
    ZuiM3f& rotate(float a);
    ZuiM3f& scale(float sx, float sy);
    ZuiM3f& shear(float hx, float hy);
    ZuiM3f& translate(float tx, float ty);

    ZuiM3f& transpose();
    // Replaces the matrix by its inverse and answers 0; a matrix whose determinant is exactly
    // zero is kept and 1 is answered.
    int invert();
    ZuiM3f& preMultiply(const ZuiM3f& a);  // becomes a * this
    ZuiM3f& postMultiply(const ZuiM3f& a); // becomes this * a

    // 2-D points: mapped, then divided by w when w is neither 0 nor 1.
    void transform(ZuiV2<float>& p) const { transform(p, p); }
    void transform(const ZuiV2<float>& src, ZuiV2<float>& dst) const;
    void transform(ZuiV2<double>& p) const { transform(p, p); }
    void transform(const ZuiV2<double>& src, ZuiV2<double>& dst) const;
    // 3-component vectors: the plain product, without division.
    void transform(ZuiV3<float>& v) const { transform(v, v); }
    void transform(const ZuiV3<float>& src, ZuiV3<float>& dst) const;
    void transform(ZuiV3<double>& v) const { transform(v, v); }
    void transform(const ZuiV3<double>& src, ZuiV3<double>& dst) const;

    // The 2-D transform as an x-y transform of 3-D space that leaves z alone.
    void mk4x4(ZuiM4f& out) const;
    void mk4x4(ZuiM4d& out) const;

    // Translation, rotation in degrees, scale and shear k of the model T * R * S * H, where
    // H is the shear x' = x + k * y applied first.
    void decompose(float& tx, float& ty, float& rotation, float& sx, float& sy, float& k) const;
};

template <class T> class ZuiM4 {
public:
    // m0 ... m15 row by row; a point (x, y, z) is the column (x, y, z, 1), the translation is
    // m3, m7, m11 and the last row gives w.
    T m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const ZuiM4 identity;

    // The identity. Defaulted, so that every user of the class defines it itself: the
    // instantiations the library exports (below) provide the members defined out of line,
    // and unoptimised builds would otherwise look for this one there too.
    constexpr ZuiM4() = default;
    explicit ZuiM4(const T (&values)[16]) {
        for (int i = 0; i < 16; i++) m[i] = values[i];
    }

    T& operator[](int i) { return m[i]; }
    T operator[](int i) const { return m[i]; }
    bool operator==(const ZuiM4& o) const;

    // Rotation by a degrees about an axis given by index: 0 in the x-y plane (about z), 1
    // about y, 2 about x; any other index changes nothing.
    ZuiM4& rotate(T a, int axis);
    ZuiM4& scale(T sx, T sy, T sz);
    ZuiM4& shear(T hx, T hy);
    ZuiM4& translate(T tx, T ty, T tz);

    ZuiM4& transpose();
    int invert(); // as ZuiM3f::invert
    ZuiM4& preMultiply(const ZuiM4& a);
    ZuiM4& postMultiply(const ZuiM4& a);

    // Points, divided by w when w is neither 0 nor 1; a 2-D point is taken as z = 0.
    void transform(ZuiV2<T>& p) const { transform(p, p); }
    void transform(const ZuiV2<T>& src, ZuiV2<T>& dst) const;
    void transform(ZuiV3<T>& p) const { transform(p, p); }
    void transform(const ZuiV3<T>& src, ZuiV3<T>& dst) const;
    void transform(const ZuiV2<T>& src, ZuiV3<T>& dst) const;

    // The x-y part: rows (m0, m1, m3), (m4, m5, m7), (m12, m13, m15).
    void mk3x3(ZuiM3f& out) const;
};

extern template class ZuiM4<float>;
extern template class ZuiM4<double>;
