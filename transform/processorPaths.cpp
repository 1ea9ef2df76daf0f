#include "transform/processorPaths.h"

namespace xform {

namespace detail {

namespace {

constexpr unsigned bitOf(Path path) { return 1U << static_cast<unsigned>(path); }

}  // namespace

unsigned detectPaths() noexcept {
  unsigned runnable = bitOf(Path::plain);
#if TRANSFORM_WIDE_PATHS
  __builtin_cpu_init();
  // Asked narrowest first, so that a path implies every narrower one (every
  // processor with AVX2 has AVX, and the library counts on that).
  if (__builtin_cpu_supports("avx")) {
    runnable |= bitOf(Path::avx);
    if (__builtin_cpu_supports("avx2")) {
      runnable |= bitOf(Path::avx2);
      if (__builtin_cpu_supports("fma")) {
        runnable |= bitOf(Path::fma);
      }
    }
  }
#endif
  return runnable;
}

}  // namespace detail

}  // namespace xform
