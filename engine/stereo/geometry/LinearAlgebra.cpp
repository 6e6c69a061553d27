// Dense linear algebra of the pair rectification, done by LAPACK.
#include "engine/stereo/geometry/LinearAlgebra.h"

#include <lapacke.h>

#include <algorithm>
#include <iostream>

bool SymmetricEigen(const CDoubleMatrix& A, std::vector<double>& eigenvalues, CDoubleMatrix& eigenvectors) {
  const std::size_t n = A.Rows();
  if (n == 0 || A.Columns() != n) return false;
  // DSPEVD reads only the upper triangle, so a lower triangle that differed would be ignored
  // without notice. The comparison is exact, and an off-diagonal NaN is refused too, since it
  // never equals itself.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < j; ++i)
      if (A(i, j) != A(j, i)) return false;

  // Upper triangle packed column by column, as DSPEVD reads it with uplo 'U'.
  std::vector<double> packed;
  packed.reserve(n * (n + 1) / 2);
  // For n = 3 the six values go out as A(0,0), A(0,1), A(1,1), A(0,2), A(1,2), A(2,2).
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i <= j; ++i) packed.push_back(A(i, j));

  const lapack_int order = static_cast<lapack_int>(n);
  std::vector<double> values(n);
  CDoubleMatrix vectors(n, n, false);
  // The smallest workspaces DSPEVD accepts when eigenvectors are wanted: for n = 3, 28 doubles
  // here and 18 integers below.
  std::vector<double> work(1 + 6 * n + n * n);
  std::vector<lapack_int> iwork(3 + 5 * n);
  LAPACKE_dspevd_work(LAPACK_COL_MAJOR, 'V', 'U', order, packed.data(), values.data(), vectors.Data(), order,
                      work.data(), static_cast<lapack_int>(work.size()), iwork.data(),
                      static_cast<lapack_int>(iwork.size()));
  eigenvalues = std::move(values);
  eigenvectors = std::move(vectors);
  return true;
}

bool InvertMatrix(const CDoubleMatrix& A, CDoubleMatrix& inverse) {
  const std::size_t n = A.Rows();
  if (n == 0 || A.Columns() != n) return false;
  // The factorisation and the inversion both run in place on this copy, so A stays intact while
  // inverse is overwritten even when the call fails.
  inverse.Assign(A);
  const lapack_int order = static_cast<lapack_int>(n);
  std::vector<lapack_int> pivots(n);
  const lapack_int factorised =
      LAPACKE_dgetrf_work(LAPACK_COL_MAJOR, order, order, inverse.Data(), order, pivots.data());
  // A positive code is the 1-based position of the first zero pivot on U's diagonal, by which
  // DGETRI would have to divide.
  if (factorised > 0) {
    std::cerr << "info=" << factorised << std::endl;
    return false;
  }
  if (factorised < 0) return false;
  std::vector<double> work(n);
  const lapack_int inverted =
      LAPACKE_dgetri_work(LAPACK_COL_MAJOR, order, inverse.Data(), order, pivots.data(), work.data(),
                          static_cast<lapack_int>(work.size()));
  return inverted == 0;
}

bool SolveLeastSquares(const CDoubleMatrix& A, const std::vector<double>& b, std::vector<double>& x) {
  const std::size_t m = A.Rows();
  const std::size_t n = A.Columns();
  if (m == 0 || n == 0 || b.size() != m) return false;

  // DGELSY overwrites its matrix with the factorisation, hence the copy.
  CDoubleMatrix a(A);
  // DGELSY writes the n solution values over the right-hand side, which therefore needs
  // max(m, n) places even when the system has fewer equations than unknowns.
  std::vector<double> rhs(std::max(m, n), 0.0);
  std::copy(b.begin(), b.end(), rhs.begin());
  // Zero leaves a column free to be pivoted; a nonzero entry would move it to the front.
  std::vector<lapack_int> pivots(n, 0);
  const std::size_t mn = std::min(m, n);
  // DGELSY's minimum for one right-hand side: 20 equations in 3 unknowns need max(13, 7) = 13
  // doubles.
  std::vector<double> work(std::max(mn + 3 * n + 1, 2 * mn + 1));
  lapack_int rank = 0;
  const lapack_int info = LAPACKE_dgelsy_work(
      LAPACK_COL_MAJOR, static_cast<lapack_int>(m), static_cast<lapack_int>(n), 1, a.Data(),
      static_cast<lapack_int>(m), rhs.data(), static_cast<lapack_int>(rhs.size()), pivots.data(), 1e-14,
      &rank, work.data(), static_cast<lapack_int>(work.size()));
  if (info < 0) return false;
  x.assign(rhs.begin(), rhs.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}
