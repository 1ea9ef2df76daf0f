#ifndef TRANSFORM_PROCESSOR_PATHS_H
#define TRANSFORM_PROCESSOR_PATHS_H

// Internal, not installed: the instruction sets the library has wide paths
// for, whether this build and this processor can run each, and every
// operation that has more than one path, run on a path named by the caller,
// so that a test or the fuzzer can run each path the processor has on the
// same input and compare the bits. A new wide path adds its instruction set
// to Path, kPaths and nameOf (and kWidest, if it is the widest), its
// processor check to detectPaths, and its operation here if that is new,
// with a count of the code it takes (transform/counting.h says how).

#include <cstddef>
#include <cstdint>

namespace xform {
class Matrix;
class Scene;
class Skin;
}  // namespace xform

// The wide paths are built unless the build turns them off with
// TRANSFORM_WIDE_VECTORS=0. CMake passes that setting to the library's own
// sources only, so anything else asks canRun instead of reading these macros.
#ifndef TRANSFORM_WIDE_VECTORS
#define TRANSFORM_WIDE_VECTORS 1
#endif

// The wide paths need x86-64 and the target attributes of GCC and Clang.
#if TRANSFORM_WIDE_VECTORS && defined(__GNUC__) && defined(__x86_64__)
#define TRANSFORM_WIDE_PATHS 1
#else
#define TRANSFORM_WIDE_PATHS 0
#endif

namespace xform::detail {

// Narrowest first, and each path's instructions include those of every path
// before it. plain is the build's own target (SSE2 on plain x86-64); fma is
// AVX2 with fused multiply-add, which only the angle functions use, for
// products that are exact either way.
enum class Path : unsigned char { plain, avx, avx2, fma };

// Every path, narrowest first.
constexpr Path kPaths[] = {Path::plain, Path::avx, Path::avx2, Path::fma};

// The widest path of all: an operation run on it takes the widest code this
// processor runs, as the public operations do.
constexpr Path kWidest = Path::fma;

constexpr const char* nameOf(Path path) {
  switch (path) {
    case Path::plain:
      return "plain";
    case Path::avx:
      return "avx";
    case Path::avx2:
      return "avx2";
    case Path::fma:
      return "fma";
  }
  return "unknown";
}

// Bit i set where this build has path i and this processor runs it (plain
// always). Out of line, where the build's setting is known, so that canRun
// reads no macro and means the same in every file. noexcept, so that a
// caller's first-call branch needs no clean-up and the common path keeps its
// arguments in registers.
unsigned detectPaths() noexcept;

// Whether this build has path and this processor runs it. The processor is
// asked once, on the first call, which may come from any thread; the answer
// stays in a function-local static, so every later call is a load and a test.
// C++ initialises it once even when threads make their first calls together:
// it is the library's only state shared between threads, so it must never
// become a plain lazily set flag.
inline bool canRun(Path path) {
  static const unsigned runnable = detectPaths();
  return ((runnable >> static_cast<unsigned>(path)) & 1U) != 0;
}

// Whether an operation run on path may take its code for the path code: that
// code needs nothing beyond path, and this processor runs it.
inline bool mayUse(Path path, Path code) { return code <= path && canRun(code); }

// The operations below, run on path, each take the code for the widest path
// they have that mayUse allows, and plain code otherwise: what the public
// operation does on a processor whose widest path is path. An operation with
// no code of its own for path (getLookAt on avx) gives a narrower path's bits.

// left x right into product, as multiplyMatrix and setProduct form it
// (code: plain, avx). The paths differ at most in a NaN entry's sign and
// payload.
void productOn(Path path, const Matrix& left, const Matrix& right, double (&product)[4][4]);

// The many-matrix copyColumnMajor to floats, arguments checked and refused
// alike (code: plain, avx). Every path gives the same bits.
bool floatsOn(Path path, const Matrix* const* matrices, std::size_t count, float* values);

// Matrix::setPoses, arguments checked and refused alike (code: plain, avx;
// the plain code takes two poses at a time where the compiler has GCC's
// vectors). Every path gives setPose's bits.
bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const double* translations,
             const double* rotations, const double* scales);
bool posesOn(Path path, Matrix* const* matrices, std::size_t count, const float* translations,
             const float* rotations, const float* scales);

// Matrix::setWorldMatrices and Matrix::setProducts, arguments checked and
// refused alike (code: plain, avx). The paths differ at most in a NaN
// entry's sign and payload.
bool worldMatricesOn(Path path, Matrix* const* world, std::size_t count, const Matrix* const* local,
                     const std::int32_t* parents);
bool productsOn(Path path, Matrix* const* out, std::size_t count, const Matrix* const* left,
                const Matrix* const* right);

// Scene::setPoses, the whole frame where wholeFrame is true (changed and
// changedCount unused) and the changed-node frame otherwise, and
// Scene::copyJointMatrices, arguments checked and refused alike (code:
// plain, avx; the plain code forms two poses at a time where the compiler
// has GCC's vectors). The paths differ at most in a NaN entry's sign and
// payload.
bool scenePosesOn(Path path, Scene& scene, const float* translations, const float* rotations,
                  const float* scales, const std::int32_t* changed, std::size_t changedCount,
                  bool wholeFrame, float* columnMajor);
bool scenePosesOn(Path path, Scene& scene, const double* translations, const double* rotations,
                  const double* scales, const std::int32_t* changed, std::size_t changedCount,
                  bool wholeFrame, float* columnMajor);
bool jointMatricesOn(Path path, const Scene& scene, const Skin* skin, float* columnMajor);

// New matrix chain[0] x chain[1] x ... x chain[n - 1], formed exactly as
// concatenate forms it for a stack holding chain[0] first (code: plain, avx);
// caller owns it, chain is left as it is. n = 0 gives the identity.
Matrix* chainProduct(Path path, Matrix* const* chain, std::size_t n);

// Writes the entries getLookAt gives for these arguments to view and returns
// true, or returns false where getLookAt gives nullptr (code: plain, avx2).
// The paths differ at most in a NaN entry's sign and payload.
bool lookAtOn(Path path, const double (&eye)[3], const double (&center)[3], const double (&up)[3],
              double (&view)[4][4]);

// What m.getInverse() gives (code: plain, avx2; the AVX2 code takes general
// matrices whose entries need no scaling and hands every other one to the
// plain code); the caller owns it.
Matrix* inverseOn(Path path, const Matrix& m);

// Buffers of at least this many result bytes are written around the caches
// when the results are aligned for it: they would only evict what the caller
// still needs, and writing around the caches saves reading each line first.
// Measured on a processor with a 32 MB shared cache: 8 MB of results were
// faster written through the cache, 16 MB faster around it.
constexpr std::size_t kStreamBytes = std::size_t{12} << 20;

// multiplyPoints with plain or streaming stores (code: plain, avx). Results
// that are not 16-byte aligned take plain stores; the bits are the same
// either way.
void multiplyPointsOn(Path path, bool streaming, const double* const* rows, const double* points,
                      double* results, std::size_t count);

}  // namespace xform::detail

#endif  // TRANSFORM_PROCESSOR_PATHS_H
