#ifndef TRANSFORM_LOOK_AT_KERNEL_H
#define TRANSFORM_LOOK_AT_KERNEL_H

// Internal: the ways getLookAt can form its view, one per instruction set,
// so that a test can run each path the processor has and compare them.

#include "transform/productKernel.h"

namespace transform_detail {

// plain is the build's own target (SSE2 on x86-64); avx2 exists only in
// x86-64 builds with GCC or Clang and wide vectors on.
enum class LookAtPath { plain, avx2 };

// Whether this build has the path and this processor can run it.
bool canRun(LookAtPath path);

// The path getLookAt takes on this processor.
LookAtPath widestLookAtPath();

// Writes the entries getLookAt gives for these arguments to view and returns
// true, or returns false where getLookAt gives nullptr. Paths differ at most
// in a NaN entry's sign and payload. A path canRun refuses falls back to the
// plain one.
bool lookAtOn(LookAtPath path, const double (&eye)[3], const double (&center)[3],
              const double (&up)[3], Table& view);

}  // namespace transform_detail

#endif  // TRANSFORM_LOOK_AT_KERNEL_H
