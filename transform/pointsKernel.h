#ifndef TRANSFORM_POINTS_KERNEL_H
#define TRANSFORM_POINTS_KERNEL_H

// Internal: the loops behind Matrix::multiplyPoints, one per instruction set,
// so that a test can run each path the processor has and compare them.

#include <cstddef>

namespace transform_detail {

// plain is the build's own target (SSE2 on x86-64); avx exists only in
// x86-64 builds with GCC or Clang and wide vectors on.
enum class PointsPath { plain, avx };

// Whether this build has the path and this processor can run it.
bool canRun(PointsPath path);

// The path multiplyPoints takes on this processor.
PointsPath widestPath();

// Buffers of at least this many result bytes are written around the caches
// when the results are aligned for it: they would only evict what the caller
// still needs, and writing around the caches saves reading each line first.
// Measured on a processor with a 32 MB shared cache: 8 MB of results were
// faster written through the cache, 16 MB faster around it.
constexpr std::size_t kStreamBytes = std::size_t{12} << 20;

// multiplyPoints through one path, with plain or streaming stores. A path
// canRun refuses falls back to the plain one, and results that are not
// 16-byte aligned to plain stores; the bits are the same either way.
void multiplyPointsOn(PointsPath path, bool streaming, const double* const* rows,
                      const double* points, double* results, std::size_t count);

}  // namespace transform_detail

#endif  // TRANSFORM_POINTS_KERNEL_H
