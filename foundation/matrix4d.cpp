/*
 * Inverts double 4x4 matrices through cofactors, and fills or writes the single-precision matrices
 * of 3D models. Inverted takes the determinant first and builds the adjugate only when that value
 * is usable; both rest on the same signed 3x3 minors. The model matrix is read element by element
 * in storage order, and only the float64 reader limits values and logs.
 */
#include "foundation/matrix4d.h"

#include <cmath>
#include <limits>
#include <string>

#include "foundation/binary_io.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

namespace {

// Determinant of the 3x3 matrix left after removing one row and one column.
double minor_determinant(const Matrix4D &m, int skip_row, int skip_column) {
    // The kept indices stay in ascending order: skipping row 1 leaves rows 0, 2, 3. Both skip
    // arguments must be 0 to 3, or a fourth index would be written past the arrays.
    int rows[3];
    int columns[3];
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != skip_row) {
            rows[r++] = i;
        }
        if (i != skip_column) {
            columns[c++] = i;
        }
    }
    auto at = [&](int r, int c) { return m(rows[r], columns[c]); };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

double cofactor(const Matrix4D &m, int row, int column) {
    const double minor = minor_determinant(m, row, column);
    // Signs alternate like a chessboard: (0, 0) keeps its minor, (0, 1) negates it.
    return ((row + column) % 2 == 0) ? minor : -minor;
}

} // namespace

Matrix4D Matrix4D::Adjugate() const {
    Matrix4D result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The swapped indices do the transposing; without them Inverted would return the
            // transposed inverse.
            result(column, row) = cofactor(*this, row, column);
        }
    }
    return result;
}

double Matrix4D::Determinant() const {
    double determinant = 0.0;
    for (int column = 0; column < 4; ++column) {
        // Expands along row 0; cofactor already carries the alternating sign, so the terms are
        // simply added.
        determinant += e[0][column] * cofactor(*this, 0, column);
    }
    return determinant;
}

Matrix4D Matrix4D::Inverted() const {
    const double determinant = Determinant();
    // A singular matrix (a model scaled to nothing) has no inverse; the zero matrix keeps
    // infinities and NaN out of whatever is transformed with it.
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        return Matrix4D{};
    }
    Matrix4D result = Adjugate();
    for (auto &row : result.e) {
        for (double &element : row) {
            element /= determinant;
        }
    }
    return result;
}

// The quaternion must have unit length, as nothing here normalises it. With x = y = 0 and z = w =
// 0.7071, e[0] and e[5] become 0, e[1] 1 and e[4] -1: a quarter turn taking the x axis to y.
void Matrix4F::SetRotationFromQuaternion(float x, float y, float z, float w) {
    e[0] = 1.f - 2.f * y * y - 2.f * z * z;
    e[1] = 2.f * x * y + 2.f * w * z;
    e[2] = 2.f * x * z - 2.f * w * y;
    e[4] = 2.f * x * y - 2.f * w * z;
    e[5] = 1.f - 2.f * x * x - 2.f * z * z;
    e[6] = 2.f * y * z + 2.f * w * x;
    e[8] = 2.f * x * z + 2.f * w * y;
    e[9] = 2.f * y * z - 2.f * w * x;
    e[10] = 1.f - 2.f * x * x - 2.f * y * y;
}

void Matrix4F::ReadFloats(std::istream &input) {
    for (float &element : e) {
        element = binary_io::read_float32(input);
    }
}

void Matrix4F::ReadDoubles(std::istream &input) {
    constexpr double largest = std::numeric_limits<float>::max();
    double first_bad = 0.0;
    bool limited = false;
    for (float &element : e) {
        double value = binary_io::read_float64(input);
        // Written as a negated test because NaN fails every comparison and so enters this branch
        // too.
        if (!(std::fabs(value) <= largest)) {
            if (!limited) {
                first_bad = value;
                limited = true;
            }
            // NaN has no nearer end; it becomes 0 like a missing value.
            value = std::isnan(value) ? 0.0 : std::copysign(largest, value);
        }
        // Limiting comes first because converting a double beyond the float range is undefined.
        element = static_cast<float>(value);
    }
    // Logged after the loop, so a matrix with several bad values gives one line, naming the first.
    if (limited) {
        write_log("Bad model: matrix value " + format_number(first_bad) + " is outside the float range, limited",
                  log_category::model);
    }
}

void Matrix4F::WriteFloats(std::ostream &output) const {
    for (float element : e) {
        binary_io::write_float32(output, element);
    }
}
