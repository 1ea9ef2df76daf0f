#ifndef TRANSFORM_PRODUCT_PATHS_H
#define TRANSFORM_PRODUCT_PATHS_H

// Internal, not installed: the 4x4 product behind multiplyMatrix and
// setProduct has a plain path and an AVX path chosen at run time. This runs
// either by name, so that a test can run every path the processor has and
// compare them.

#include "transform/matrix.h"
#include "transform/productKernel.h"

namespace transform_detail {

// plain is the build's own target (SSE2 on x86-64); avx exists only in
// x86-64 builds with GCC or Clang that do not target AVX already, with wide
// vectors on.
enum class ProductPath { plain, avx };

// Whether this build has the path and this processor can run it.
bool canRun(ProductPath path);

// left x right into product, formed by path as multiplyMatrix forms it. The
// paths differ at most in a NaN entry's sign and payload. A path canRun
// refuses falls back to the plain one.
void productOn(ProductPath path, const Matrix& left, const Matrix& right, Table& product);

}  // namespace transform_detail

#endif  // TRANSFORM_PRODUCT_PATHS_H
