// The rasteriser's matrices and matrix stacks (ZuiGLMatrix.h).
#include "ZuiGLMatrix.h"

#include <cmath>
#include <cstring>

// Builds and applies 4x4 transforms and shares them between stack levels. Each matrix carries type
// bits beside its values; the building steps and products read them to skip work, then OR in their
// own, so a bit may outlive its need but no kind of transform goes unrecorded. The point
// transforms pick their formula from those bits alone, so values written directly need
// setMatrixType() afterwards. On a stack, a push only raises a use count, so makePrivate() has to
// run before the top is changed.
const ZuiGLMatrix ZuiGLMatrix::identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

ZuiGLMatrix::ZuiGLMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                         float m7, float m8, float m9, float m10, float m11, float m12,
                         float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

ZuiGLMatrix::ZuiGLMatrix(const float* v) {
    std::memcpy(m, v, sizeof m);
    setMatrixType();
}

// Classified after narrowing to float, so 1 + 1e-12 counts as 1.
ZuiGLMatrix::ZuiGLMatrix(const double* v) {
    for (int i = 0; i < 16; i++) m[i] = float(v[i]);
    setMatrixType();
}

ZuiGLMatrix::ZuiGLMatrix(const ZuiGLMatrix& o) : useCount(1), type(o.type) {
    std::memcpy(m, o.m, sizeof m);
}

// The use count belongs to the stack slot, not to the value, so it restarts at 1; reset() and
// makePrivate() rely on this.
ZuiGLMatrix& ZuiGLMatrix::operator=(const ZuiGLMatrix& o) {
    std::memcpy(m, o.m, sizeof m);
    type = o.type;
    useCount = 1;
    return *this;
}

// Never yields Rotation: a quarter turn about z loaded from an array has m[1] = -1 and becomes
// General, which is slower but gives the same points.
void ZuiGLMatrix::setMatrixType() {
    static const int offDiagonal[] = {1, 2, 4, 6, 8, 9, 12, 13, 14};
    for (int i : offDiagonal)
        if (m[i] != 0) {
            type = General;
            return;
        }
    // The cheap paths ignore the bottom row, so a w scale such as m[15] = 2, which halves the
    // point, has to be General.
    if (m[15] != 1) {
        type = General;
        return;
    }
    type = 0;
    if (m[0] != 1 || m[5] != 1 || m[10] != 1) type |= Scale;
    if (m[3] != 0 || m[7] != 0 || m[11] != 0) type |= Translation;
}

// Sine and cosine of an angle in degrees. Multiples of 90 degrees come out exact, so that a
// quarter turn maps axes onto axes without a rounding residue.
static void sinCosDegrees(float angle, double& s, double& c) {
    double a = angle;
    double q = a / 90.0;
    if (q == std::floor(q) && std::fabs(q) < 1e9) {
        static const double sines[] = {0, 1, 0, -1}, cosines[] = {1, 0, -1, 0};
        int k = int(std::fmod(q, 4.0));
        // fmod keeps the sign: -90 gives q = -1 and k = 3, hence sine -1 and cosine 0.
        if (k < 0) k += 4;
        s = sines[k];
        c = cosines[k];
        return;
    }
    double r = a * (M_PI / 180.0);
    s = std::sin(r);
    c = std::cos(r);
}

void ZuiGLMatrix::rotationMatrix(ZuiGLMatrix& out, float angle, float x, float y, float z) {
    float a = std::fmod(angle, 360.0f);
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    // Supplies the last row and column, as only the upper 3x3 is written below.
    out = identity;
    if (a == 0 || len == 0 || !std::isfinite(a) || !std::isfinite(len)) {
        out.type = 0;
        return;
    }
    double u = x / len, v = y / len, w = z / len, s, c;
    sinCosDegrees(a, s, c);
    double k = 1 - c;
    // 90 degrees about z gives s = 1, c = 0, k = 1, so m[1] = -1 and m[4] = 1: (1, 0, 0) goes to
    // (0, 1, 0).
    out.m[0] = float(k * u * u + c);
    out.m[1] = float(k * u * v - w * s);
    out.m[2] = float(k * w * u + v * s);
    out.m[4] = float(k * u * v + w * s);
    out.m[5] = float(k * v * v + c);
    out.m[6] = float(k * v * w - u * s);
    out.m[8] = float(k * w * u - v * s);
    out.m[9] = float(k * v * w + u * s);
    out.m[10] = float(k * w * w + c);
    out.type = Rotation;
}

void ZuiGLMatrix::rotate(float angle, float x, float y, float z) {
    ZuiGLMatrix r;
    rotationMatrix(r, angle, x, y, z);
    preMultiply(r);
}

void ZuiGLMatrix::scale(float x, float y, float z) {
    if (!(type & (Rotation | General))) {
        m[0] *= x;
        m[5] *= y;
        m[10] *= z;
        // The earlier translation is scaled too: translate by 10, then scale by 2 leaves m[0] = 2
        // and m[3] = 20.
        if (type & Translation) {
            m[3] *= x;
            m[7] *= y;
            m[11] *= z;
        }
    } else {
        const float f[3] = {x, y, z};
        for (int r = 0; r < 3; r++)
            if (f[r] != 1)
                for (int j = 0; j < 4; j++) m[4 * r + j] *= f[r];
    }
    type |= Scale;
}

void ZuiGLMatrix::translate(float x, float y, float z) {
    // Without General the bottom row is 0 0 0 1, so only the last column changes.
    if (!(type & General)) {
        m[3] += x;
        m[7] += y;
        m[11] += z;
    } else {
        const float t[3] = {x, y, z};
        for (int r = 0; r < 3; r++)
            if (t[r] != 0)
                for (int j = 0; j < 4; j++) m[4 * r + j] += t[r] * m[12 + j];
    }
    type |= Translation;
}

void ZuiGLMatrix::perspective(float fov, float, float x0, float y0, float x1, float y1) {
    ZuiGLMatrix p;
    p.m[3] = -x0;
    p.m[7] = -y0;
    // Minus one over the eye distance: fov 90 and height 200 give -0.01, so at z = 50 w is 0.5 and
    // offsets from the centre double.
    p.m[14] = float(2 * std::tan(fov * M_PI / 360.0) / (y0 - y1));
    p.type = General;
    float cx = (x1 - x0) / 2, cy = (y1 - y0) / 2;
    translate(-cx, -cy, 0);
    preMultiply(p);
    translate(cx, cy, 0);
}

static void product(const float* a, const float* b, float* out) {
    // Gathered aside because both callers pass m as an operand and as the result.
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                           a[4 * i + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void ZuiGLMatrix::preMultiply(const ZuiGLMatrix& b) {
    if (b.type == 0) return;
    // Copies only the values, leaving the use count of a stack entry alone.
    if (type == 0)
        std::memcpy(m, b.m, sizeof m);
    else
        product(b.m, m, m);
    type |= b.type;
}

void ZuiGLMatrix::postMultiply(const ZuiGLMatrix& b) {
    if (b.type == 0) return;
    if (type == 0)
        std::memcpy(m, b.m, sizeof m);
    else
        product(m, b.m, m);
    type |= b.type;
}

void ZuiGLMatrix::xForm(ZuiV3<float>& out, const ZuiV3<float>& p) const {
    // Read first, so out may be the same object as p.
    float x = p.x, y = p.y, z = p.z;
    switch (type) {
    case 0:
        out = p;
        return;
    case Translation:
        out = {x + m[3], y + m[7], z + m[11]};
        return;
    case Scale:
        out = {m[0] * x, m[5] * y, m[10] * z};
        return;
    case Scale | Translation:
        out = {m[0] * x + m[3], m[5] * y + m[7], m[10] * z + m[11]};
        return;
    case Rotation:
    case Rotation | Translation:
    case Rotation | Scale:
    case Rotation | Scale | Translation:
        out = {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
               m[8] * x + m[9] * y + m[10] * z + m[11]};
        return;
    default: {
        float ox = m[0] * x + m[1] * y + m[2] * z + m[3];
        float oy = m[4] * x + m[5] * y + m[6] * z + m[7];
        float oz = m[8] * x + m[9] * y + m[10] * z + m[11];
        float w = m[12] * x + m[13] * y + m[14] * z + m[15];
        if (w != 0 && w != 1) {
            ox /= w;
            oy /= w;
            oz /= w;
        }
        out = {ox, oy, oz};
    }
    }
}

void ZuiGLMatrix::xForm(ZuiV3<float>& out, const ZuiV2<float>& p) const {
    xForm(out, ZuiV3<float>{p.x, p.y, 0});
}

void ZuiGLMatrix::xForm(ZuiV4<float>& out, const ZuiV4<float>& p) const {
    // General is the highest bit, so this holds exactly when it is unset.
    if (type < General) {
        ZuiV3<float> r;
        xForm(r, ZuiV3<float>{p.x, p.y, p.z});
        out = {r.x, r.y, r.z, p.w};
        return;
    }
    float x = p.x, y = p.y, z = p.z, w = p.w;
    out = {m[0] * x + m[1] * y + m[2] * z + m[3] * w, m[4] * x + m[5] * y + m[6] * z + m[7] * w,
           m[8] * x + m[9] * y + m[10] * z + m[11] * w,
           m[12] * x + m[13] * y + m[14] * z + m[15] * w};
}

void ZuiGLMatrixStack::reset() {
    top = entries;
    overflow = 0;
    entries[0] = ZuiGLMatrix::identity;
}

bool ZuiGLMatrixStack::push() {
    // Refusing here keeps the last entry's use count at 1, so makePrivate() never steps past the
    // array. Unchanged levels take no entry, so more than 32 can be open.
    if (top == entries + depth - 1) {
        overflow++;
        return false;
    }
    top->useCount++;
    return true;
}

bool ZuiGLMatrixStack::pop() {
    // Refused pushes are the latest ones, so they are undone first.
    if (overflow > 0)
        overflow--;
    else if (top->useCount > 1)
        top->useCount--;
    else if (top > entries)
        top--;
    else
        return false;
    return true;
}

void ZuiGLMatrixStack::makePrivate(bool copy) {
    if (top->useCount <= 1) return;
    // One level moves to the next entry: a count of 3 becomes 2 here and 1 there, and a later pop
    // finds the old values. Without a copy, the next entry holds stale values and type until the
    // caller sets both.
    top->useCount--;
    ZuiGLMatrix* next = top + 1;
    if (copy)
        *next = *top;
    else
        next->useCount = 1;
    top = next;
}
