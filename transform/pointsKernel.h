#ifndef TRANSFORM_POINTS_KERNEL_H
#define TRANSFORM_POINTS_KERNEL_H

// Internal: the loops behind Matrix::multiplyPoints, one per instruction set,
// so that a test can run each path the processor has and compare them.

#include <cstddef>

namespace transform_detail {

// Narrowest first. plain is the build's own target (SSE2 on x86-64); avx and
// avx512 exist only in x86-64 builds with GCC or Clang and wide vectors on.
enum class PointsPath { plain, avx, avx512 };

// Whether this build has the path and this processor can run it.
bool canRun(PointsPath path);

// The path multiplyPoints takes on this processor.
PointsPath widestPath();

// Buffers of at least this many result bytes are written around the caches
// when the results are aligned for it: they would only evict what the caller
// still needs, and writing around the caches saves reading each line first.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// multiplyPoints through one path, with plain or streaming stores. A path
// canRun refuses, or streaming on results that are not 16-byte aligned, falls
// back to plain stores on the plain path; the bits are the same either way.
void multiplyPointsOn(PointsPath path, bool streaming, const double* const* rows,
                      const double* points, double* results, std::size_t count);

}  // namespace transform_detail

#endif  // TRANSFORM_POINTS_KERNEL_H
