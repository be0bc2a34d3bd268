// Tests of the transform matrices: the order in which building steps apply, rotation axes,
// inversion (with singular matrices kept), products, point mapping with and without the
// division by w, the 3x3 <-> 4x4 embedding and the decomposition of a 2-D transform.
#include "ZuiMatrix.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Elements are numbered row by row, so i is row i / 3 and column i % 3. A tolerance of 0 demands
// equal values.
void expectNear(const ZuiM3f& a, const ZuiM3f& b, float tol = 1e-5f) {
    for (int i = 0; i < 9; i++) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

template <class T> void expectNear(const ZuiM4<T>& a, const ZuiM4<T>& b, double tol) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Points are columns and each step multiplies from the left, so steps act in the order written:
// (1, 0) turns to (0, 1) and then moves to (10, 1).
TEST(Matrix3, StepsApplyAfterWhatIsBuilt) {
    ZuiM3f m;
    m.rotate(90).translate(10, 0);
    ZuiV2<float> p{1, 0};
    m.transform(p);
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);

    ZuiM3f n;
    n.translate(10, 0).rotate(90); // translated to (11, 0), then turned
    ZuiV2<double> q{1, 0};
    n.transform(q);
    EXPECT_NEAR(q.x, 0.0, 1e-5);
    EXPECT_NEAR(q.y, 11.0, 1e-5);

    ZuiM3f s;
    s.scale(2, 3).translate(1, 1);
    ZuiV2<float> r{1, 1}, out{};
    s.transform(r, out);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 4.0f);
    EXPECT_EQ(r.x, 1.0f) << "the source point is left alone";
}

// Had the first row been changed before the second was computed, the second would be (0, 1, 0) + 3
// * (1, 2, 0) = (3, 7, 0).
TEST(Matrix3, ShearUsesTheOldRows) {
    ZuiM3f m;
    m.shear(2, 3);
    // rows (1, 2, 0) and (3, 1, 0): both built from the identity's rows
    expectNear(m, ZuiM3f(1, 2, 0, 3, 1, 0, 0, 0, 1), 0);
}

TEST(Matrix3, PointsAreDividedByWUnlessItIsZeroOrOne) {
    ZuiM3f persp(1, 0, 0, 0, 1, 0, 1, 0, 1); // w = x + 1
    // Here w = 1 + 1 = 2, so (1, 4) becomes (0.5, 2).
    ZuiV2<float> p{1, 4};
    persp.transform(p);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);

    ZuiM3f zeroW(2, 0, 0, 0, 3, 0, 0, 0, 0); // w = 0: left undivided
    ZuiV2<double> q{1, 1};
    zeroW.transform(q);
    EXPECT_EQ(q.x, 2.0);
    EXPECT_EQ(q.y, 3.0);

    // A 3-component vector is the plain product.
    ZuiM3f m(1, 0, 1, 0, 1, 1, 0, 0, 2);
    // The third component of the result is 2; a division by it would turn all three into 1.
    ZuiV3<float> v{1, 1, 1};
    m.transform(v);
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 2.0f);
}

// A determinant of 1 gives an inverse of whole numbers that can be written down. invert returns 0
// on success and replaces the matrix.
TEST(Matrix3, InverseOfAKnownMatrix) {
    ZuiM3f m(1, 2, 3, 0, 1, 4, 5, 6, 0); // determinant 1
    EXPECT_EQ(m.invert(), 0);
    expectNear(m, ZuiM3f(-24, 18, 5, 20, -15, -4, -5, 4, 1));

    ZuiM3f t;
    t.scale(2, 3).rotate(30).translate(5, 6);
    ZuiM3f inv = t;
    ASSERT_EQ(inv.invert(), 0);
    // The products are taken on copies, so t enters both unchanged; the inverse has to work from
    // either side.
    expectNear(ZuiM3f(t).postMultiply(inv), ZuiM3f::identity);
    expectNear(ZuiM3f(t).preMultiply(inv), ZuiM3f::identity);
}

// The second row is twice the first, which makes the determinant exactly 0 in these small numbers.
// The comparison afterwards catches an inversion that writes elements before it knows the matrix
// is singular.
TEST(Matrix3, SingularMatrixIsReportedAndKept) {
    ZuiM3f m(1, 2, 3, 2, 4, 6, 1, 1, 1);
    ZuiM3f before = m;
    EXPECT_EQ(m.invert(), 1);
    EXPECT_EQ(m, before);
}

TEST(Matrix3, ProductsInBothOrders) {
    ZuiM3f shift, twice;
    shift.translate(1, 0);
    twice.scale(2, 2);
    ZuiV2<float> p{0, 0};
    ZuiM3f(shift).preMultiply(twice).transform(p); // twice * shift: shift first
    EXPECT_EQ(p.x, 2.0f);
    p = {0, 0};
    ZuiM3f(shift).postMultiply(twice).transform(p); // shift * twice: scale first
    EXPECT_EQ(p.x, 1.0f);
}

TEST(Matrix3, Transpose) {
    ZuiM3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    m.transpose();
    EXPECT_EQ(m, ZuiM3f(1, 4, 7, 2, 5, 8, 3, 6, 9));
}

// The angles matter here: at 80 degrees the sine entry of the first column outweighs the cosine
// entry, and at -120 both are negative, so an arctangent of their ratio alone would give 60.
TEST(Matrix3, Decompose) {
    struct Case {
        float shear, sx, sy, angle, tx, ty;
    } cases[] = {
        {0, 2, 3, 30, 5, 6},          // the plain case
        {0.5f, 2, 3, 30, -1, 2},      // with a shear, |m3| < |m0|
        {0.5f, 1.5f, 0.5f, 80, 0, 0}, // |m3| > |m0|
        {-0.25f, 1, 2, -120, 3, 3},
    };
    for (const Case& c : cases) {
        ZuiM3f m;
        // decompose assumes this order of steps; another order would give other parts for the same
        // numbers. The second shear stays 0 because a 2-D affine matrix has six free entries, just
        // enough for the six parts.
        m.shear(c.shear, 0).scale(c.sx, c.sy).rotate(c.angle).translate(c.tx, c.ty);
        float tx, ty, rot, sx, sy, k;
        m.decompose(tx, ty, rot, sx, sy, k);
        EXPECT_NEAR(tx, c.tx, 1e-5f);
        EXPECT_NEAR(ty, c.ty, 1e-5f);
        EXPECT_NEAR(rot, c.angle, 1e-4f);
        EXPECT_NEAR(sx, c.sx, 1e-5f);
        EXPECT_NEAR(sy, c.sy, 1e-5f);
        EXPECT_NEAR(k, c.shear, 1e-5f);
    }
}

// With the first column zero, the angle must come from the second, (-2 sin 30, 2 cos 30), whose
// length 2 is the y scale. A shear leaves no trace in such a matrix and is reported as 0.
TEST(Matrix3, DecomposeWithAZeroFirstColumn) {
    ZuiM3f m;
    m.scale(0, 2).rotate(30);
    float tx, ty, rot, sx, sy, k;
    m.decompose(tx, ty, rot, sx, sy, k);
    EXPECT_EQ(sx, 0.0f);
    EXPECT_EQ(k, 0.0f);
    EXPECT_NEAR(sy, 2.0f, 1e-6f);
    EXPECT_NEAR(rot, 30.0f, 1e-4f) << "the rotation of the second column";

    // Both columns are zero, so no angle can be derived and 0 is given; the translation is still
    // read from the third column.
    ZuiM3f zero(0, 0, 7, 0, 0, 8, 0, 0, 1);
    zero.decompose(tx, ty, rot, sx, sy, k);
    EXPECT_EQ(tx, 7.0f);
    EXPECT_EQ(ty, 8.0f);
    EXPECT_EQ(rot, 0.0f);
    EXPECT_EQ(sy, 0.0f);
}

// An empty fixture that only carries the element type: each Matrix4 test below runs once with
// float and once with double, so its expected values and tolerances must suit both.
template <class T> class Matrix4 : public ::testing::Test {};
typedef ::testing::Types<float, double> Precisions;
TYPED_TEST_SUITE(Matrix4, Precisions);

// Positive angles turn z: x to y, y: z to x, x: y to z. An axis number outside 0 to 2 leaves the
// matrix as it was. The tolerance is needed because the cosine of 90 degrees does not come out as
// exactly 0.
TYPED_TEST(Matrix4, RotationAxes) {
    typedef TypeParam T;
    struct Case {
        int axis;
        ZuiV3<T> in, out;
    } cases[] = {
        {0, {1, 0, 0}, {0, 1, 0}},                             // about z
        {1, {1, 0, 0}, {0, 0, -1}},                            // about y
        {1, {0, 0, 1}, {1, 0, 0}},  {2, {0, 1, 0}, {0, 0, 1}}, // about x
        {3, {1, 2, 3}, {1, 2, 3}},                             // no such axis
        {-1, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        ZuiM4<T> m;
        m.rotate(90, c.axis);
        ZuiV3<T> p = c.in;
        m.transform(p);
        EXPECT_NEAR(p.x, c.out.x, 1e-6) << "axis " << c.axis;
        EXPECT_NEAR(p.y, c.out.y, 1e-6) << "axis " << c.axis;
        EXPECT_NEAR(p.z, c.out.z, 1e-6) << "axis " << c.axis;
    }
}

TYPED_TEST(Matrix4, BuildInvertAndMultiply) {
    typedef TypeParam T;
    ZuiM4<T> m;
    m.scale(2, 4, 8).translate(1, 2, 3);
    ZuiV3<T> p{1, 1, 1};
    m.transform(p);
    EXPECT_EQ(p.x, T(3));
    EXPECT_EQ(p.y, T(6));
    EXPECT_EQ(p.z, T(11));

    ZuiM4<T> inv = m;
    ASSERT_EQ(inv.invert(), 0);
    ZuiM4<T> expected;
    // The inverse undoes the steps in reverse order: first the translation, then the scale by the
    // reciprocals.
    expected.translate(-1, -2, -3).scale(T(0.5), T(0.25), T(0.125));
    expectNear(inv, expected, 1e-6);

    // with a rotation, a shear and a perspective row
    ZuiM4<T> g;
    g.rotate(30, 1).shear(T(0.5), T(0.25)).translate(1, 2, 3);
    // Element 12 starts the last row and makes w depend on x, so an inversion that takes the last
    // row to be 0, 0, 0, 1 would fail here.
    g[12] = T(0.1);
    ZuiM4<T> gi = g;
    ASSERT_EQ(gi.invert(), 0);
    expectNear(ZuiM4<T>(g).postMultiply(gi), ZuiM4<T>::identity, 1e-5);
    expectNear(ZuiM4<T>(g).preMultiply(gi), ZuiM4<T>::identity, 1e-5);
}

// Rows 0 and 2 are equal, so the determinant is 0.
TYPED_TEST(Matrix4, SingularMatrixIsReportedAndKept) {
    typedef TypeParam T;
    const T values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 1};
    ZuiM4<T> m(values);
    ZuiM4<T> before = m;
    EXPECT_EQ(m.invert(), 1);
    EXPECT_EQ(m, before);
}

TYPED_TEST(Matrix4, PointsAndTheDivisionByW) {
    typedef TypeParam T;
    ZuiM4<T> m;
    m.translate(1, 2, 3);
    m[15] = 2; // w = 2
    ZuiV2<T> p{3, 4};
    m.transform(p); // (3 + 1, 4 + 2) / 2
    EXPECT_EQ(p.x, T(2));
    EXPECT_EQ(p.y, T(3));
    ZuiV3<T> q{};
    // A 2-D point enters with z = 0, but the matrix's z translation still reaches the result: 3 /
    // 2 = 1.5.
    m.transform(ZuiV2<T>{3, 4}, q); // z = 0 + 3, over 2
    EXPECT_EQ(q.z, T(1.5));

    ZuiM4<T> flat;
    flat.translate(5, 0, 0);
    flat[15] = 0; // w = 0: left undivided
    ZuiV3<T> r{1, 1, 1};
    flat.transform(r);
    EXPECT_EQ(r.x, T(6));
    EXPECT_EQ(r.z, T(1));
}

TYPED_TEST(Matrix4, ScaleByOneAndTranslateByZeroLeaveRowsUntouched) {
    typedef TypeParam T;
    const T inf = std::numeric_limits<T>::infinity();
    ZuiM4<T> m;
    m[12] = inf; // 0 * inf would make NaN in rows 0-2 if they were touched
    m.translate(0, 0, 0);
    m[0] = inf;
    m.scale(1, 1, 1);
    EXPECT_EQ(m[0], inf);
    // Elements 4 and 8 share a column with the infinity in element 12, so adding 0 times the last
    // row to theirs would show up here as NaN.
    EXPECT_EQ(m[4], T(0));
    EXPECT_EQ(m[8], T(0));
}

TYPED_TEST(Matrix4, EmbeddingOfThe2DTransform) {
    typedef TypeParam T;
    ZuiM3f m;
    m.rotate(30).scale(2, 3).translate(4, 5);
    // Gives the 2-D transform a perspective term: for x = 1 both matrices divide by w = 1.01, so
    // the comparison below covers the division too.
    m[6] = 0.01f;
    ZuiM4<T> big;
    m.mk4x4(big);
    const T expected[16] = {m[0], m[1], 0, m[2], m[3], m[4], 0, m[5],
                            0,    0,    1, 0,    m[6], m[7], 0, m[8]};
    expectNear(big, ZuiM4<T>(expected), 0);

    // The z of 7 must not influence x and y, as the entries that would bring it in are 0.
    ZuiV3<T> p{1, 2, 7};
    big.transform(p);
    ZuiV2<double> q{1, 2};
    m.transform(q);
    EXPECT_NEAR(p.x, q.x, 1e-5);
    EXPECT_NEAR(p.y, q.y, 1e-5);

    // Dropping the z row and column restores the matrix exactly, in double as well, since each
    // float widens to double without loss.
    ZuiM3f back;
    big.mk3x3(back);
    EXPECT_EQ(back, m);
}

TEST(Matrix4d, KeepsDoublePrecision) {
    ZuiM4d m;
    m.translate(1e8, 0, 0).translate(0.25, 0, 0);
    ZuiV3<double> p{0.5, 0, 0};
    m.transform(p);
    EXPECT_EQ(p.x, 100000000.75);
}

TEST(Matrix, IdentitiesAreSetAtLoad) {
    EXPECT_EQ(ZuiM3f::identity, ZuiM3f(1, 0, 0, 0, 1, 0, 0, 0, 1));
    for (int i = 0; i < 16; i++) {
        // In a 4x4 matrix stored row by row the diagonal is 0, 5, 10 and 15, the multiples of 5.
        EXPECT_EQ(ZuiM4f::identity[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(ZuiM4d::identity[i], i % 5 == 0 ? 1.0 : 0.0);
    }
}

} // namespace

// A 4x4 matrix made without values is the identity wherever it is made: as a member of an
// object built at run time, on the heap, and at compile time. (A test program of an
// unoptimised build links only if the library's users can make it themselves.)
TEST(Matrix4Made, WithoutValuesIsTheIdentity) {
    // The constructor names only k, so f and d depend wholly on the matrices' own default
    // constructor.
    struct Holder {
        explicit Holder(int k) : k(k) {}
        int k;
        ZuiM4f f;
        ZuiM4d d;
    };
    Holder h(3);
    std::unique_ptr<ZuiM4f> heap(new ZuiM4f);
    // This compiles only while the default constructor is constexpr and sets the elements itself,
    // without copying the identity object that is set at load.
    constexpr ZuiM4f early;
    static_assert(early.m[0] == 1 && early.m[1] == 0 && early.m[15] == 1, "identity");
    for (int i = 0; i < 16; i++) {
        const double want = i % 5 == 0 ? 1 : 0;
        EXPECT_EQ(h.f[i], want) << i;
        EXPECT_EQ(h.d[i], want) << i;
        EXPECT_EQ((*heap)[i], want) << i;
        EXPECT_EQ(early[i], want) << i;
    }
    EXPECT_TRUE(h.f == ZuiM4f::identity);
    EXPECT_TRUE(h.d == ZuiM4d::identity);
}
