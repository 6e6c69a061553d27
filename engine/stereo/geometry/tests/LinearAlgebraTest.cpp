// The LAPACK routines of the pair rectification: results on known matrices and refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/stereo/geometry/LinearAlgebra.h"

namespace {

// Takes the elements in reading order: (i, j) comes from index i * columns + j, so with 3 columns
// (1, 2) takes entry 5. rowMajor must hold at least rows * columns values, as nothing checks its
// length.
CDoubleMatrix Matrix(std::size_t rows, std::size_t columns, const std::vector<double>& rowMajor) {
  CDoubleMatrix m(rows, columns);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < columns; ++j) m(i, j) = rowMajor[i * columns + j];
  return m;
}

TEST(SymmetricEigen, AscendingValuesAndUnitVectors) {
  const CDoubleMatrix A = Matrix(3, 3, {4, 1, 0, 1, 3, 1, 0, 1, 2});
  std::vector<double> values;
  CDoubleMatrix vectors;
  ASSERT_TRUE(SymmetricEigen(A, values, vectors));
  ASSERT_EQ(values.size(), 3u);
  // Strict order holds because the eigenvalues are distinct: 3 - sqrt(3), 3 and 3 + sqrt(3).
  EXPECT_LT(values[0], values[1]);
  EXPECT_LT(values[1], values[2]);
  EXPECT_NEAR(values[0] + values[1] + values[2], 9.0, 1e-12);  // the trace
  for (std::size_t k = 0; k < 3; ++k) {
    double length = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
      double Av = 0.0;
      // Eigenvector k is column k of vectors. Checking A v = lambda v row by row accepts v and -v
      // alike, so the test does not depend on the sign chosen.
      for (std::size_t j = 0; j < 3; ++j) Av += A(i, j) * vectors(j, k);
      EXPECT_NEAR(Av, values[k] * vectors(i, k), 1e-12);
      length += vectors(i, k) * vectors(i, k);
    }
    EXPECT_NEAR(length, 1.0, 1e-12);
  }
}

TEST(LinearAlgebra, RefusedInputsLeaveAFalseResult) {
  std::vector<double> values;
  CDoubleMatrix vectors;
  // The off-diagonal elements differ by only 1e-7, so the symmetry check must be tighter than
  // that.
  EXPECT_FALSE(SymmetricEigen(Matrix(2, 2, {1, 2, 2.0000001, 1}), values, vectors)) << "not symmetric";
  EXPECT_FALSE(SymmetricEigen(Matrix(2, 3, {1, 2, 3, 4, 5, 6}), values, vectors)) << "not square";

  CDoubleMatrix inverse;
  EXPECT_FALSE(InvertMatrix(Matrix(2, 2, {1, 2, 2, 4}), inverse)) << "singular";
  EXPECT_FALSE(InvertMatrix(CDoubleMatrix(), inverse)) << "empty";
  // The determinant is 4 * 6 - 7 * 2 = 10, giving the inverse {6, -7, -2, 4} / 10.
  ASSERT_TRUE(InvertMatrix(Matrix(2, 2, {4, 7, 2, 6}), inverse));
  EXPECT_NEAR(inverse(0, 0), 0.6, 1e-12);
  EXPECT_NEAR(inverse(0, 1), -0.7, 1e-12);
  EXPECT_NEAR(inverse(1, 0), -0.2, 1e-12);
  EXPECT_NEAR(inverse(1, 1), 0.4, 1e-12);

  std::vector<double> x;
  EXPECT_FALSE(SolveLeastSquares(Matrix(3, 2, {1, 0, 1, 1, 1, 2}), {1, 2}, x)) << "sizes differ";
}

TEST(SolveLeastSquares, LineFitAndMinimumNormSolution) {
  // y = 1 + 2 t with errors orthogonal to both columns: the fit recovers the line exactly.
  std::vector<double> x;
  // The line gives 1, 3, 5, 7; the errors 0.5, -0.5, -0.5, 0.5 sum to 0, also when weighted by t.
  ASSERT_TRUE(SolveLeastSquares(Matrix(4, 2, {1, 0, 1, 1, 1, 2, 1, 3}), {1.5, 2.5, 4.5, 7.5}, x));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  // Two equal columns: of all solutions of x0 + x1 = 2 the minimum-norm one.
  ASSERT_TRUE(SolveLeastSquares(Matrix(3, 2, {1, 1, 1, 1, 1, 1}), {2, 2, 2}, x));
  // (1, 1) has squared norm 2, whereas (2, 0) solves the system equally well with 4.
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 1.0, 1e-12);
}

}  // namespace
