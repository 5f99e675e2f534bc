/*
 * Tests a vector's rotation and equality, and the inverse, determinant, stream reading and
 * quaternion set-up of two 4x4 matrix types. The double matrix is addressed by row and column, and
 * its inverse and adjugate are checked by multiplying them back with a plain product written here.
 * The float matrix is addressed by one flat index; its elements are filled, set from a quaternion
 * or passed through a string stream, and then compared.
 */
#include "foundation/matrix4d.h"
#include "foundation/binary_io.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace {

constexpr double pi = std::numbers::pi;

// Sine and cosine of multiples of pi are not exact in double, so expected zeros can come back as
// tiny remainders.
void expect_near(const Vector3D &actual, const Vector3D &expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

struct rotation_case {
    Vector3D start;
    double angle_rad;
    Vector3D expected;
};

// A quarter turn takes x to -z and z to x, while y stays as it is. In the last row x becomes
// cos(pi/4) - sin(pi/4) = 0 and z becomes their sum, the square root of 2.
const rotation_case rotation_cases[] = {
    {{1, 0, 0}, pi / 2, {0, 0, -1}},
    {{0, 0, 1}, pi / 2, {1, 0, 0}},
    {{1, 7, 0}, pi, {-1, 7, 0}},
    {{3, -2, 4}, 2 * pi, {3, -2, 4}},
    {{1, 0, 1}, -pi / 4, {0, 0, std::sqrt(2.0)}},
};

TEST(Vector3D, RotatesAboutTheVerticalAxis) {
    for (const auto &c : rotation_cases) {
        Vector3D v = c.start;
        v.RotateAboutY(c.angle_rad);
        expect_near(v, c.expected);
    }
}

TEST(Vector3D, EqualityIsExactAndFalseForNaN) {
    EXPECT_EQ(Vector3D(1, 2, 3), Vector3D(1, 2, 3));
    EXPECT_NE(Vector3D(1, 2, 3), Vector3D(1, 2, 3.0000001));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN equals nothing, itself included, so even a vector with the same NaN compares as
    // different.
    EXPECT_FALSE(Vector3D(nan, 0, 0) == Vector3D(nan, 0, 0));
}

Matrix4D from_rows(const double (&rows)[4][4]) {
    Matrix4D m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m(r, c) = rows[r][c];
        }
    }
    return m;
}

// Adds into a fresh Matrix4D and therefore relies on its default constructor setting all elements
// to zero.
Matrix4D product(const Matrix4D &a, const Matrix4D &b) {
    Matrix4D m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                m(r, c) += a(r, k) * b(k, c);
            }
        }
    }
    return m;
}

// Checks for scale times the identity, so it serves inverses with 1.0 and the adjugate with the
// determinant.
void expect_identity_times(const Matrix4D &m, double scale) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(m(r, c), r == c ? scale : 0.0, 1e-9) << r << "," << c;
        }
    }
}

TEST(Matrix4D, InvertsADiagonalMatrix) {
    const Matrix4D inverse = from_rows({{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, 10}}).Inverted();
    const double diagonal[] = {0.5, 0.25, 0.2, 0.1};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_DOUBLE_EQ(inverse(r, c), r == c ? diagonal[r] : 0.0);
        }
    }
}

// A rotation, a scale and a translation together: no zero pattern to lean on.
const double general_rows[4][4] = {
    {0.8, -0.6, 0.0, 12.5}, {0.3, 0.4, 2.0, -7.0}, {1.5, 2.0, -0.5, 3.25}, {0.1, 0.0, 0.2, 1.0}};

TEST(Matrix4D, InverseTimesMatrixIsTheIdentity) {
    const Matrix4D m = from_rows(general_rows);
    expect_identity_times(product(m, m.Inverted()), 1.0);
    expect_identity_times(product(m.Inverted(), m), 1.0);
}

TEST(Matrix4D, AdjugateTimesMatrixIsDeterminantTimesIdentity) {
    const Matrix4D m = from_rows(general_rows);
    const double determinant = m.Determinant();
    // With a determinant near zero, an adjugate of zeros would pass the next check.
    ASSERT_GT(std::abs(determinant), 0.1);
    expect_identity_times(product(m.Adjugate(), m), determinant);
}

TEST(Matrix4D, DeterminantByExpansion) {
    EXPECT_DOUBLE_EQ(from_rows({{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, 10}}).Determinant(), 400.0);
    // Swapping two rows of the identity flips the sign.
    EXPECT_DOUBLE_EQ(from_rows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}).Determinant(), -1.0);
    // For a triangular matrix the determinant is the diagonal's product, 1 x 1 x 2 x 3 = 6.
    EXPECT_DOUBLE_EQ(from_rows({{1, 2, 3, 4}, {0, 1, 5, 6}, {0, 0, 2, 7}, {0, 0, 0, 3}}).Determinant(), 6.0);
}

TEST(Matrix4D, SingularMatrixInvertsToZeroInsteadOfNaN) {
    // The second row is twice the first, so the determinant is 0 and dividing by it would give
    // infinities or NaN.
    const Matrix4D singular = from_rows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 1, 0}});
    const Matrix4D inverse = singular.Inverted();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(inverse(r, c), 0.0);
        }
    }
}

TEST(Matrix4F, QuaternionWritesOnlyTheRotationPart) {
    Matrix4F m;
    // The marker values 100 to 115 reveal which elements are written: 3, 7, 11 and 12 to 15 keep
    // theirs.
    for (int i = 0; i < 16; ++i) {
        m[i] = 100.f + i;
    }
    m.SetRotationFromQuaternion(0.f, 0.f, 0.f, 1.f);
    const float expected[16] = {1, 0, 0, 103, 0, 1, 0, 107, 0, 0, 1, 111, 112, 113, 114, 115};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], expected[i]) << i;
    }
}

TEST(Matrix4F, QuaternionOfAQuarterTurnAboutZ) {
    Matrix4F m;
    // A turn by 90 degrees uses sine and cosine of 45 degrees, both the square root of 0.5, as z
    // and w.
    const float half = static_cast<float>(std::sqrt(0.5));
    m.SetRotationFromQuaternion(0.f, 0.f, half, half);
    // Column 0 (elements 0..2) is the image of x: it points along y.
    EXPECT_NEAR(m[0], 0.f, 1e-6f);
    EXPECT_NEAR(m[1], 1.f, 1e-6f);
    EXPECT_NEAR(m[4], -1.f, 1e-6f);
    EXPECT_NEAR(m[5], 0.f, 1e-6f);
    EXPECT_NEAR(m[10], 1.f, 1e-6f);
}

TEST(Matrix4F, FloatsRoundTripAndDoublesNarrow) {
    Matrix4F written;
    for (int i = 0; i < 16; ++i) {
        written[i] = 0.5f * i - 3.f;
    }
    std::stringstream stream;
    written.WriteFloats(stream);
    EXPECT_EQ(stream.str().size(), 64u);
    Matrix4F read;
    read.ReadFloats(stream);
    EXPECT_EQ(read.e, written.e);

    std::stringstream input;
    for (int i = 0; i < 16; ++i) {
        binary_io::write_float64(input, 0.1 * i);
    }
    Matrix4F narrowed;
    narrowed.ReadDoubles(input);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(narrowed[i], static_cast<float>(0.1 * i));
    }
}

TEST(Matrix4F, DoublesBeyondTheFloatRangeAreLimitedWithALogLine) {
    reset_global_config();
    Global.debug_log = 0;
    reset_log_state();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    // The list has eleven values, so the other five elements are zeros. 3.5e38 lies just above the
    // largest float, the limits themselves pass unchanged, and 1e-300 is too small for a float and
    // becomes 0.
    const double values[16] = {1e300, -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 3.5e38,
                               double(largest), -double(largest), 0.25, -2.0, 1e-300};
    std::stringstream input;
    for (double value : values) {
        binary_io::write_float64(input, value);
    }
    Matrix4F m;
    m.ReadDoubles(input);
    const float expected[16] = {largest, -largest, largest, -largest, 0.f, largest, largest, -largest, 0.25f, -2.f, 0.f};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], expected[i]) << i;
    }
    const auto lines = recent_log_lines();
    // Six values are out of range or not finite, yet one line appears for the whole matrix, naming
    // the first.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Bad model: matrix value 1e+300 is outside the float range, limited");

    // Drops the line from the first read so that the empty log below speaks for the second one
    // alone; its largest value, 1.5e31, fits a float.
    reset_log_state();
    std::stringstream plain;
    for (int i = 0; i < 16; ++i) {
        binary_io::write_float64(plain, 1e30 * i);
    }
    m.ReadDoubles(plain);
    EXPECT_EQ(m[15], static_cast<float>(1.5e31));
    EXPECT_TRUE(recent_log_lines().empty());
    reset_log_state();
}

} // namespace
