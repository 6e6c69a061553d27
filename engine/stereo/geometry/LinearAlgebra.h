// Dense linear algebra of the pair rectification, done by LAPACK.
//
// LAPACK's own routines are called on purpose: the sign of an eigenvector decides which image of
// a pair becomes the reference and whether a compatible homography can be fitted, so another
// solver would change the results. All functions are reentrant and may run on any thread:
// nothing here is static, and LAPACK from 3.9 on is built recursive, keeping no working state
// between calls.
#pragma once

#include <vector>

#include "engine/stereo/geometry/CDoubleMatrix.h"

// Eigen-decomposition of a square, exactly symmetric matrix (LAPACK DSPEVD on the packed upper
// triangle). eigenvalues receives the n eigenvalues in ascending order; eigenvectors is resized
// to n x n (flag false) and receives the unit eigenvectors as its columns, with LAPACK's signs.
// Returns false, leaving both outputs unchanged, when A is empty, not square or not symmetric
// element by element.
bool SymmetricEigen(const CDoubleMatrix& A, std::vector<double>& eigenvalues, CDoubleMatrix& eigenvectors);

// Inverse of a square matrix by LU decomposition (DGETRF, DGETRI). Returns false when A is not
// square or has no rows, and when a pivot is exactly zero; then "info=<code>" goes to the standard
// error stream and inverse holds the factorisation, not an inverse.
bool InvertMatrix(const CDoubleMatrix& A, CDoubleMatrix& inverse);

// Least-squares solution of A x = b for an m x n matrix A and m values b (DGELSY, complete
// orthogonal factorisation with column pivoting, reciprocal condition 1e-14, so that a
// rank-deficient A gives the minimum-norm solution). x receives n values. Returns false when the
// sizes disagree or LAPACK rejects an argument.
bool SolveLeastSquares(const CDoubleMatrix& A, const std::vector<double>& b, std::vector<double>& x);
