#ifndef TRANSFORM_KERNEL_PATHS_H
#define TRANSFORM_KERNEL_PATHS_H

// Internal, not installed: concatenate's product kernels by name. A run of
// concatenate takes the one kernel its machine selects; this lets one test
// run every kernel the machine has on the same chains.

#include <cstddef>

#include "transform/matrix.h"

namespace transform_detail {

enum class KernelPath {
  narrow,  // plain x86-64 or the build's own target
  wide,    // AVX, chosen at run time
};

/// Whether this build and this machine can run path.
bool hasKernelPath(KernelPath path);

/// New matrix chain[0] x chain[1] x ... x chain[n - 1], formed by path's
/// kernel exactly as concatenate forms it for a stack holding chain[0] first;
/// caller owns it, chain is left as it is. n = 0 gives the identity. nullptr,
/// allocating nothing, when the build or machine lacks path.
Matrix* chainProduct(KernelPath path, Matrix* const* chain, std::size_t n);

}  // namespace transform_detail

#endif  // TRANSFORM_KERNEL_PATHS_H
