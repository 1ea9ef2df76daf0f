#ifndef TRANSFORM_BUILDER_PATHS_H
#define TRANSFORM_BUILDER_PATHS_H

// Internal, not installed: getLookAt and getInverse each have a plain path
// and an AVX2 path chosen at run time. These run either path by name, so
// that a test can run every path the processor has and compare them.

#include "transform/matrix.h"
#include "transform/productKernel.h"

namespace transform_detail {

// plain is the build's own target (SSE2 on x86-64); avx2 exists only in
// x86-64 builds with GCC or Clang and wide vectors on.
enum class BuilderPath { plain, avx2 };

// Whether this build has the path and this processor can run it.
bool canRun(BuilderPath path);

// Writes the entries getLookAt gives for these arguments to view and returns
// true, or returns false where getLookAt gives nullptr. The paths differ at
// most in a NaN entry's sign and payload. A path canRun refuses falls back
// to the plain one.
bool lookAtOn(BuilderPath path, const double (&eye)[3], const double (&center)[3],
              const double (&up)[3], Table& view);

// What m.getInverse() gives, formed by path (the AVX2 path takes general
// matrices whose entries need no scaling and hands every other one to the
// plain path); the caller owns it. A path canRun refuses falls back to the
// plain one.
Matrix* inverseOn(BuilderPath path, const Matrix& m);

}  // namespace transform_detail

#endif  // TRANSFORM_BUILDER_PATHS_H
