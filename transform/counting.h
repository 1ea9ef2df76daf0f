#ifndef TRANSFORM_COUNTING_H
#define TRANSFORM_COUNTING_H

// Internal, not installed. Counters that let the tests see what bits cannot
// show: which processor path's own code each operation with several took,
// which route each angle function ran, and how often an angle function's
// fast path handed a call over to the multiprecision path. A dispatch that
// falls back to plain code, or a fast path that hands over a hundred times
// as often, gives the same bits and only costs speed.
//
// They exist only in the copy of the library that the tests build with
// TRANSFORM_COUNTING=1 (tests/CMakeLists.txt). Everywhere else the macros
// expand to nothing, so the library users get has no counter and no cost.
//
// A new operation with a path of its own adds its name to Operation (before
// kOperationCount), a TRANSFORM_COUNT_CODE beside each of its codes, and a
// row to the table in tests/countingTest.cpp.

#ifndef TRANSFORM_COUNTING
#define TRANSFORM_COUNTING 0
#endif

#if TRANSFORM_COUNTING

#include <atomic>
#include <cstddef>

#include "transform/processorPaths.h"

namespace xform::detail::counting {

// Everything counted. The angle functions' routes count as the path of
// their code: plain, or fma for the fused route.
enum class Operation : unsigned char {
  product,
  chain,
  multiplyPoints,
  lookAt,
  inverse,
  sinCos,
  tangent,
  arcTangent2,
  poses,
  worldMatrices,
  products,
  floatColumns,
  sceneFrame,
  jointMatrices,
  kOperationCount
};

constexpr std::size_t kOperations = static_cast<std::size_t>(Operation::kOperationCount);
constexpr std::size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

// Relaxed: the tests read them after the calls they count have returned on
// the same thread, or after joining the threads that made them.
struct Counters {
  std::atomic<unsigned long long> code[kOperations][kPathCount];
  std::atomic<unsigned long long> handOvers[kOperations][kPathCount];
};

// Static storage: zero before the first call.
inline Counters counters;

inline std::size_t indexOf(Operation operation) { return static_cast<std::size_t>(operation); }
inline std::size_t indexOf(Path path) { return static_cast<std::size_t>(path); }

inline void countCode(Operation operation, Path path) {
  counters.code[indexOf(operation)][indexOf(path)].fetch_add(1, std::memory_order_relaxed);
}

inline void countHandOver(Operation operation, Path route) {
  counters.handOvers[indexOf(operation)][indexOf(route)].fetch_add(1, std::memory_order_relaxed);
}

// How many calls of operation took path's own code.
inline unsigned long long codeTaken(Operation operation, Path path) {
  return counters.code[indexOf(operation)][indexOf(path)].load(std::memory_order_relaxed);
}

// How many calls of an angle function on route (Path::plain or Path::fma)
// the fast path handed over to the multiprecision path.
inline unsigned long long handOvers(Operation operation, Path route) {
  return counters.handOvers[indexOf(operation)][indexOf(route)].load(std::memory_order_relaxed);
}

inline void reset() {
  for (std::size_t o = 0; o < kOperations; ++o) {
    for (std::size_t p = 0; p < kPathCount; ++p) {
      counters.code[o][p].store(0, std::memory_order_relaxed);
      counters.handOvers[o][p].store(0, std::memory_order_relaxed);
    }
  }
}

}  // namespace xform::detail::counting

#define TRANSFORM_COUNT_CODE(operation, path) \
  ::xform::detail::counting::countCode(::xform::detail::counting::Operation::operation, (path))
#define TRANSFORM_COUNT_HAND_OVER(operation, route) \
  ::xform::detail::counting::countHandOver(::xform::detail::counting::Operation::operation, (route))

#else

#define TRANSFORM_COUNT_CODE(operation, path) static_cast<void>(0)
#define TRANSFORM_COUNT_HAND_OVER(operation, route) static_cast<void>(0)

#endif

#endif  // TRANSFORM_COUNTING_H
