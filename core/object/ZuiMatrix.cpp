// The matrices of geometric transforms. The building steps are row operations on the matrix
// (left multiplication by the step's elementary matrix); inversion goes through the cofactors
// and the determinant expanded along the first row, worked out in double precision for both
// the float and the double matrices.
#include "ZuiMatrix.h"

#include <cmath>

namespace {

const double degToRad = 0.017453292519943295;
const double radToDeg = 180.0 / 3.141592653589793;

// Rows i and j of an n-column matrix turned by the angle whose cosine and sine are c and s:
// row i becomes c * row i - s * row j and row j becomes s * row i + c * row j.
template <class T> void turnRows(T* m, int n, int i, int j, double angle) {
    const T c = T(std::cos(angle * degToRad)), s = T(std::sin(angle * degToRad));
    T* ri = m + i * n;
    T* rj = m + j * n;
    for (int k = 0; k < n; k++) {
        T a = ri[k], b = rj[k];
        ri[k] = c * a - s * b;
        rj[k] = s * a + c * b;
    }
}

// Row i becomes row i + h * row j and row j becomes row j + g * row i, both from the old rows.
template <class T> void shearRows(T* m, int n, int i, int j, T h, T g) {
    T* ri = m + i * n;
    T* rj = m + j * n;
    for (int k = 0; k < n; k++) {
        T a = ri[k], b = rj[k];
        ri[k] = a + h * b;
        rj[k] = b + g * a;
    }
}

template <class T> void addRow(T* m, int n, int i, int from, T f) {
    for (int k = 0; k < n; k++) m[i * n + k] += f * m[from * n + k];
}

template <class T> void scaleRow(T* m, int n, int i, T f) {
    for (int k = 0; k < n; k++) m[i * n + k] *= f;
}

// out = a * b for n x n matrices; out may be a or b.
template <class T> void multiply(const T* a, const T* b, T* out, int n) {
    T r[16];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            T sum = 0;
            for (int k = 0; k < n; k++) sum += a[i * n + k] * b[k * n + j];
            r[i * n + j] = sum;
        }
    for (int i = 0; i < n * n; i++) out[i] = r[i];
}

template <class T> void transposeSquare(T* m, int n) {
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            T t = m[i * n + j];
            m[i * n + j] = m[j * n + i];
            m[j * n + i] = t;
        }
}

double det2(double a, double b, double c, double d) {
    return a * d - b * c;
}

double det3(const double* r0, const double* r1, const double* r2) {
    return r0[0] * det2(r1[1], r1[2], r2[1], r2[2]) - r0[1] * det2(r1[0], r1[2], r2[0], r2[2]) +
           r0[2] * det2(r1[0], r1[1], r2[0], r2[1]);
}

// The signed minor of element (i, j) of an n x n matrix, n being 3 or 4.
double cofactor(const double* m, int n, int i, int j) {
    double sub[9];
    int k = 0;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            if (r != i && c != j) sub[k++] = m[r * n + c];
    double minor = n == 3 ? det2(sub[0], sub[1], sub[2], sub[3]) : det3(sub, sub + 3, sub + 6);
    return (i + j) % 2 ? -minor : minor;
}

template <class T> int invertSquare(T* m, int n) {
    double d[16], cof[16];
    for (int i = 0; i < n * n; i++) d[i] = double(m[i]);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) cof[i * n + j] = cofactor(d, n, i, j);
    double det = 0;
    for (int j = 0; j < n; j++) det += d[j] * cof[j];
    if (det == 0) return 1;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) m[i * n + j] = T(cof[j * n + i] / det);
    return 0;
}

template <class T> bool sameValues(const T* a, const T* b, int n) {
    for (int i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// A homogeneous result divided by w unless w is 0 or 1.
template <class T> void divide(T& x, T& y, T w) {
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
    }
}

template <class T> void divide(T& x, T& y, T& z, T w) {
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
        z /= w;
    }
}

} // namespace

// -----------------------------------------------------------------------------------------
// ZuiM3f

const ZuiM3f ZuiM3f::identity;

bool ZuiM3f::operator==(const ZuiM3f& o) const {
    return sameValues(m, o.m, 9);
}

ZuiM3f& ZuiM3f::rotate(float a) {
    turnRows(m, 3, 0, 1, a);
    return *this;
}

ZuiM3f& ZuiM3f::scale(float sx, float sy) {
    scaleRow(m, 3, 0, sx);
    scaleRow(m, 3, 1, sy);
    return *this;
}

ZuiM3f& ZuiM3f::shear(float hx, float hy) {
    shearRows(m, 3, 0, 1, hx, hy);
    return *this;
}

ZuiM3f& ZuiM3f::translate(float tx, float ty) {
    addRow(m, 3, 0, 2, tx);
    addRow(m, 3, 1, 2, ty);
    return *this;
}

ZuiM3f& ZuiM3f::transpose() {
    transposeSquare(m, 3);
    return *this;
}

int ZuiM3f::invert() {
    return invertSquare(m, 3);
}

ZuiM3f& ZuiM3f::preMultiply(const ZuiM3f& a) {
    multiply(a.m, m, m, 3);
    return *this;
}

ZuiM3f& ZuiM3f::postMultiply(const ZuiM3f& a) {
    multiply(m, a.m, m, 3);
    return *this;
}

namespace {

template <class T> void map2(const float* m, const ZuiV2<T>& src, ZuiV2<T>& dst) {
    const T x = src.x, y = src.y;
    T nx = T(m[0]) * x + T(m[1]) * y + T(m[2]);
    T ny = T(m[3]) * x + T(m[4]) * y + T(m[5]);
    T w = T(m[6]) * x + T(m[7]) * y + T(m[8]);
    divide(nx, ny, w);
    dst.x = nx;
    dst.y = ny;
}

template <class T> void map3(const float* m, const ZuiV3<T>& src, ZuiV3<T>& dst) {
    const T x = src.x, y = src.y, z = src.z;
    dst.x = T(m[0]) * x + T(m[1]) * y + T(m[2]) * z;
    dst.y = T(m[3]) * x + T(m[4]) * y + T(m[5]) * z;
    dst.z = T(m[6]) * x + T(m[7]) * y + T(m[8]) * z;
}

template <class T> void embed(const float* m, T* o) {
    const T r[16] = {m[0], m[1], 0, m[2], m[3], m[4], 0, m[5], 0, 0, 1, 0, m[6], m[7], 0, m[8]};
    for (int i = 0; i < 16; i++) o[i] = r[i];
}

} // namespace

void ZuiM3f::transform(const ZuiV2<float>& src, ZuiV2<float>& dst) const {
    map2(m, src, dst);
}

void ZuiM3f::transform(const ZuiV2<double>& src, ZuiV2<double>& dst) const {
    map2(m, src, dst);
}

void ZuiM3f::transform(const ZuiV3<float>& src, ZuiV3<float>& dst) const {
    map3(m, src, dst);
}

void ZuiM3f::transform(const ZuiV3<double>& src, ZuiV3<double>& dst) const {
    map3(m, src, dst);
}

void ZuiM3f::mk4x4(ZuiM4f& out) const {
    embed(m, out.m);
}

void ZuiM3f::mk4x4(ZuiM4d& out) const {
    embed(m, out.m);
}

void ZuiM3f::decompose(float& tx, float& ty, float& rotation, float& sx, float& sy,
                       float& k) const {
    tx = m[2];
    ty = m[5];
    const double m0 = m[0], m1 = m[1], m3 = m[3], m4 = m[4];
    const double r = std::sqrt(m0 * m0 + m3 * m3);
    if (r != 0) {
        const double c = m0 / r, s = m3 / r;
        const double scaleY = (m0 * m4 - m1 * m3) / r;
        sx = float(r);
        sy = float(scaleY);
        rotation = float(std::atan2(s, c) * radToDeg);
        // Of the two equations for the shear, the one with the larger divisor.
        k = float(std::fabs(m3) > std::fabs(m0) ? (m4 - c * scaleY) / m3 : (s * scaleY + m1) / m0);
        return;
    }
    sx = 0;
    k = 0;
    const double r2 = std::sqrt(m1 * m1 + m4 * m4);
    sy = float(r2);
    rotation = r2 != 0 ? float(std::atan2(-m1 / r2, m4 / r2) * radToDeg) : 0.0f;
}

// -----------------------------------------------------------------------------------------
// ZuiM4f and ZuiM4d

template <class T> const ZuiM4<T> ZuiM4<T>::identity;

template <class T> bool ZuiM4<T>::operator==(const ZuiM4& o) const {
    return sameValues(m, o.m, 16);
}

template <class T> ZuiM4<T>& ZuiM4<T>::rotate(T a, int axis) {
    if (axis == 0)
        turnRows(m, 4, 0, 1, double(a));
    else if (axis == 1)
        turnRows(m, 4, 2, 0, double(a)); // row 0 = c row 0 + s row 2, row 2 = c row 2 - s row 0
    else if (axis == 2)
        turnRows(m, 4, 1, 2, double(a));
    return *this;
}

template <class T> ZuiM4<T>& ZuiM4<T>::scale(T sx, T sy, T sz) {
    if (sx != 1) scaleRow(m, 4, 0, sx);
    if (sy != 1) scaleRow(m, 4, 1, sy);
    if (sz != 1) scaleRow(m, 4, 2, sz);
    return *this;
}

template <class T> ZuiM4<T>& ZuiM4<T>::shear(T hx, T hy) {
    shearRows(m, 4, 0, 1, hx, hy);
    return *this;
}

template <class T> ZuiM4<T>& ZuiM4<T>::translate(T tx, T ty, T tz) {
    if (tx != 0) addRow(m, 4, 0, 3, tx);
    if (ty != 0) addRow(m, 4, 1, 3, ty);
    if (tz != 0) addRow(m, 4, 2, 3, tz);
    return *this;
}

template <class T> ZuiM4<T>& ZuiM4<T>::transpose() {
    transposeSquare(m, 4);
    return *this;
}

template <class T> int ZuiM4<T>::invert() {
    return invertSquare(m, 4);
}

template <class T> ZuiM4<T>& ZuiM4<T>::preMultiply(const ZuiM4& a) {
    multiply(a.m, m, m, 4);
    return *this;
}

template <class T> ZuiM4<T>& ZuiM4<T>::postMultiply(const ZuiM4& a) {
    multiply(m, a.m, m, 4);
    return *this;
}

template <class T> void ZuiM4<T>::transform(const ZuiV2<T>& src, ZuiV2<T>& dst) const {
    const T x = src.x, y = src.y;
    T nx = m[0] * x + m[1] * y + m[3];
    T ny = m[4] * x + m[5] * y + m[7];
    divide(nx, ny, m[12] * x + m[13] * y + m[15]);
    dst.x = nx;
    dst.y = ny;
}

template <class T> void ZuiM4<T>::transform(const ZuiV3<T>& src, ZuiV3<T>& dst) const {
    const T x = src.x, y = src.y, z = src.z;
    T nx = m[0] * x + m[1] * y + m[2] * z + m[3];
    T ny = m[4] * x + m[5] * y + m[6] * z + m[7];
    T nz = m[8] * x + m[9] * y + m[10] * z + m[11];
    divide(nx, ny, nz, m[12] * x + m[13] * y + m[14] * z + m[15]);
    dst.x = nx;
    dst.y = ny;
    dst.z = nz;
}

template <class T> void ZuiM4<T>::transform(const ZuiV2<T>& src, ZuiV3<T>& dst) const {
    transform(ZuiV3<T>{src.x, src.y, 0}, dst);
}

template <class T> void ZuiM4<T>::mk3x3(ZuiM3f& out) const {
    out = ZuiM3f(float(m[0]), float(m[1]), float(m[3]), float(m[4]), float(m[5]), float(m[7]),
                 float(m[12]), float(m[13]), float(m[15]));
}

template class ZuiM4<float>;
template class ZuiM4<double>;
