#include "transform/scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "transform/counting.h"
#include "transform/kernels.h"
#include "transform/matrix.h"
#include "transform/pose.h"
#include "transform/processorPaths.h"

namespace xform {

namespace detail {

namespace {

// A world or a local: rows 0 to 2 of a 4x4 transform whose row 3 is
// +0 +0 +0 +1.
constexpr std::size_t kRowsEntries = 12;
constexpr double kLastRow[4] = {0.0, 0.0, 0.0, 1.0};
constexpr std::size_t kLargestCount = std::numeric_limits<std::int32_t>::max();
// Per node: a world and a local, seven indices (parent, the two maps, where
// its children start, a child, the changed-node frame's list and walk) and
// two flags (marks, matrix node); and once, the end of the last children.
constexpr std::size_t kNodeBytes = 2 * kRowsEntries * sizeof(double) + 7 * sizeof(std::int32_t) + 2;
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kExtraBytes = kAlignment + sizeof(std::int32_t);
constexpr std::size_t kJointBytes = 16 * sizeof(double) + sizeof(std::int32_t);

// Whether a scene of count nodes can be made: its indices fit in int32_t,
// and its block's size in size_t (which on a 32-bit target runs out first,
// near 19 million nodes).
bool sceneCountTaken(std::size_t count) {
  return count <= kLargestCount &&
         count <= (std::numeric_limits<std::size_t>::max() - kExtraBytes) / kNodeBytes;
}

// Nodes formed at a time: their locals sit in a buffer on the stack (6 KB)
// while the products read them, so the poses are formed in lanes across
// nodes, and the products one node after another, parents first.
constexpr std::size_t kBlock = 64;

// The start of storage's first 64-byte line.
unsigned char* aligned(unsigned char* storage) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  return storage + ((kAlignment - address % kAlignment) % kAlignment);
}

}  // namespace

struct SceneAccess {
  // The depth-first order of a forest given as children lists, roots in
  // file order: the file index of each node in that order and the reverse.
  // false where some node is never reached (it lies on a cycle, or below
  // one).
  static bool depthFirst(std::size_t count, const std::vector<std::int32_t>& parentOfFile,
                         const std::vector<std::size_t>& childStart,
                         const std::vector<std::int32_t>& childList, Scene& scene) {
    // An explicit stack of (file node, next child slot), so a deep chain
    // costs no call depth.
    std::vector<std::pair<std::int32_t, std::size_t>> stack;
    std::size_t next = 0;
    auto enter = [&](std::int32_t file) {
      const auto internal = static_cast<std::int32_t>(next++);
      scene.fileOf[internal] = file;
      scene.internalOf[file] = internal;
      stack.emplace_back(file, childStart[static_cast<std::size_t>(file)]);
    };
    for (std::size_t root = 0; root < count; ++root) {
      if (parentOfFile[root] != -1) {
        continue;
      }
      enter(static_cast<std::int32_t>(root));
      while (!stack.empty()) {
        auto& [file, slot] = stack.back();
        if (slot < childStart[static_cast<std::size_t>(file) + 1]) {
          enter(childList[slot++]);
        } else {
          stack.pop_back();
        }
      }
    }
    return next == count;
  }

  // A new scene of count nodes, storage laid out and every node a pose node
  // whose world and local are the identity; maps and links left to fill.
  static std::unique_ptr<Scene> make(std::size_t count) {
    std::unique_ptr<Scene> scene(new Scene());
    scene->nodeCount = count;
    scene->hasPoseNodes = count != 0;
    if (count == 0) {
      return scene;
    }
    scene->storage = new unsigned char[count * kNodeBytes + kExtraBytes];
    unsigned char* at = aligned(scene->storage);
    auto take = [&at](std::size_t bytes) {
      unsigned char* start = at;
      at += bytes;
      return start;
    };
    auto takeIndices = [&take](std::size_t n) {
      return reinterpret_cast<std::int32_t*>(take(n * sizeof(std::int32_t)));
    };
    scene->worlds = reinterpret_cast<double*>(take(count * kRowsEntries * sizeof(double)));
    scene->locals = reinterpret_cast<double*>(take(count * kRowsEntries * sizeof(double)));
    scene->parents = takeIndices(count);
    scene->fileOf = takeIndices(count);
    scene->internalOf = takeIndices(count);
    scene->childStart = takeIndices(count + 1);
    scene->children = takeIndices(count);
    scene->listed = takeIndices(count);
    scene->walk = takeIndices(count);
    scene->marks = take(count);
    scene->matrixNodes = take(count);
    constexpr double kIdentityRows[kRowsEntries] = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0,
                                                    0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(scene->worlds + i * kRowsEntries, kIdentityRows, sizeof kIdentityRows);
      std::memcpy(scene->locals + i * kRowsEntries, kIdentityRows, sizeof kIdentityRows);
    }
    std::memset(scene->marks, 0, count);
    std::memset(scene->matrixNodes, 0, count);
    return scene;
  }

  // The scene of the forest whose node f has parent parentOfFile[f] and the
  // children childList[childStart[f] .. childStart[f + 1]), in that order.
  // Its order is the file's where every parent comes before its children
  // (then the arrays a frame reads and writes are walked straight through),
  // depth first otherwise.
  static Scene* build(std::size_t count, const std::vector<std::int32_t>& parentOfFile,
                      const std::vector<std::size_t>& childStart,
                      const std::vector<std::int32_t>& childList) {
    std::unique_ptr<Scene> scene = make(count);
    if (count == 0) {
      return scene.release();
    }
    bool parentsFirst = true;
    for (std::size_t f = 0; f < count && parentsFirst; ++f) {
      parentsFirst = parentOfFile[f] < static_cast<std::int32_t>(f);
    }
    if (parentsFirst) {
      for (std::size_t f = 0; f < count; ++f) {
        scene->fileOf[f] = static_cast<std::int32_t>(f);
        scene->internalOf[f] = static_cast<std::int32_t>(f);
      }
    } else if (!depthFirst(count, parentOfFile, childStart, childList, *scene)) {
      return nullptr;
    }
    // Parents and children lists in the scene's own indices, each node's
    // children in its order.
    std::fill_n(scene->childStart, count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t parentFile = parentOfFile[static_cast<std::size_t>(scene->fileOf[i])];
      const std::int32_t parent =
          parentFile < 0 ? -1 : scene->internalOf[static_cast<std::size_t>(parentFile)];
      scene->parents[i] = parent;
      if (parent >= 0) {
        ++scene->childStart[parent + 1];
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      scene->childStart[i + 1] += scene->childStart[i];
    }
    std::copy_n(scene->childStart, count, scene->listed);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t parent = scene->parents[i];
      if (parent >= 0) {
        scene->children[scene->listed[parent]++] = static_cast<std::int32_t>(i);
      }
    }
    return scene.release();
  }
};

}  // namespace detail

Scene* Scene::getScene(const std::int32_t* parents, std::size_t count) {
  if (!detail::sceneCountTaken(count) || (parents == nullptr && count != 0)) {
    return nullptr;
  }
  const auto size = static_cast<std::int64_t>(count);
  std::vector<std::int32_t> parentOfFile(count);
  std::vector<std::size_t> childStart(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = parents[i];
    if (parent < -1 || parent >= size) {
      return nullptr;
    }
    parentOfFile[i] = parent;
    if (parent >= 0) {
      ++childStart[static_cast<std::size_t>(parent) + 1];
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    childStart[i + 1] += childStart[i];
  }
  // Siblings in the order of their indices: counting sort.
  std::vector<std::int32_t> childList(childStart[count]);
  std::vector<std::size_t> fill(childStart.begin(), childStart.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (parentOfFile[i] >= 0) {
      childList[fill[static_cast<std::size_t>(parentOfFile[i])]++] = static_cast<std::int32_t>(i);
    }
  }
  return detail::SceneAccess::build(count, parentOfFile, childStart, childList);
}

Scene* Scene::getSceneFromChildren(const std::size_t* childOffsets, const std::int32_t* children,
                                   std::size_t count) {
  if (!detail::sceneCountTaken(count) || (childOffsets == nullptr && count != 0)) {
    return nullptr;
  }
  std::vector<std::size_t> childStart(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (childOffsets[i + 1] < childOffsets[i]) {
      return nullptr;
    }
    childStart[i + 1] = childStart[i] + (childOffsets[i + 1] - childOffsets[i]);
  }
  if (count != 0 && childStart[count] != 0 && children == nullptr) {
    return nullptr;
  }
  // A node is some node's child at most once, so there are at most count
  // children in all (and at most count - 1 without a cycle).
  if (childStart[count] > count) {
    return nullptr;
  }
  const auto size = static_cast<std::int64_t>(count);
  std::vector<std::int32_t> parentOfFile(count, -1);
  std::vector<std::int32_t> childList(childStart[count]);
  for (std::size_t i = 0; i < count; ++i) {
    // Indexed, not offset from children: children may be null where no
    // node has a child, whatever the offsets hold.
    const std::size_t ownCount = childStart[i + 1] - childStart[i];
    for (std::size_t k = 0; k < ownCount; ++k) {
      const std::int32_t child = children[childOffsets[i] + k];
      if (child < 0 || child >= size || parentOfFile[static_cast<std::size_t>(child)] != -1) {
        return nullptr;
      }
      parentOfFile[static_cast<std::size_t>(child)] = static_cast<std::int32_t>(i);
      childList[childStart[i] + k] = child;
    }
  }
  return detail::SceneAccess::build(count, parentOfFile, childStart, childList);
}

Scene::~Scene() { delete[] storage; }

std::size_t Scene::getCount() const { return nodeCount; }

namespace detail {

namespace {

// Whether a local matrix given in column-major order is one a scene keeps:
// every entry finite and the last row +0 +0 +0 +1 bit for bit.
template <typename Value>
bool localMatrixTaken(const Value* values) {
  double rows[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = static_cast<double>(values[c * 4 + r]);
    }
  }
  // Bit for bit, so that -0 is refused too.
  bool lastRowTaken = true;
  for (int c = 0; c < 4; ++c) {
    std::uint64_t bits = 0;
    std::uint64_t wanted = 0;
    const auto entry = static_cast<double>(values[c * 4 + 3]);
    std::memcpy(&bits, &entry, sizeof bits);
    std::memcpy(&wanted, &kLastRow[c], sizeof wanted);
    lastRowTaken = lastRowTaken && bits == wanted;
  }
  return allFinite(rows) && lastRowTaken;
}

// Whether unitQuaternion takes the quaternion (x, y, z, w): the same squared
// length, summed w, x, y, z in its order, against the same tolerance, without
// the division that only a pose that is formed needs.
TRANSFORM_ALWAYS_INLINE bool quaternionTaken(double x, double y, double z, double w) {
  const double squared = w * w + x * x + y * y + z * z;
  return std::fabs(squared - 1.0) <= Matrix::kQuaternionTolerance;
}

// The product rows = left x local of two transforms given as rows 0 to 2
// (row 3 +0 +0 +0 +1 in both), as multiplyInto sums each entry: from +0.0,
// terms k = 0..3 in order, the k = 3 term included (left's column 3 times
// local's +0 or 1: an infinite or NaN translation above gives NaN there, as
// the 4x4 product does).
TRANSFORM_ALWAYS_INLINE void productRowsPlain(const double* left, const double* local,
                                              double* out) {
  for (std::size_t r = 0; r < 3; ++r) {
    const double* a = left + 4 * r;
    for (std::size_t c = 0; c < 4; ++c) {
      double sum = 0.0;
      sum += a[0] * local[c];
      sum += a[1] * local[4 + c];
      sum += a[2] * local[8 + c];
      sum += a[3] * kLastRow[c];
      out[4 * r + c] = sum;
    }
  }
}

// A world's 16 column-major floats, as copyColumnMajor writes a matrix's.
TRANSFORM_ALWAYS_INLINE void worldFloatsPlain(const double* world, float* out) {
  const double* const rows[4] = {world, world + 4, world + 8, kLastRow};
  writeColumnMajor(rows, out);
}

// The pose of one node, formed as setPose forms it, into local.
template <typename Value>
TRANSFORM_ALWAYS_INLINE void onePose(std::size_t file, const Value* translations,
                                     const Value* rotations, const Value* scales, double* local) {
  double pose[3][4];
  poseOfNode(file, translations, rotations, scales, pose);
  std::memcpy(local, pose, sizeof pose);
}

#ifdef TRANSFORM_POSE_LANES
// Two poses at once in GCC's vectors, the nodes' values gathered by their
// file indices: poseLanes runs setPose's operations lane by lane.
template <typename Value>
TRANSFORM_ALWAYS_INLINE void twoPoses(const std::size_t (&files)[2], const Value* translations,
                                      const Value* rotations, const Value* scales,
                                      double* const (&locals)[2]) {
  // Each vector made whole: GCC takes a lane stored on its own as a read of
  // the others.
  TwoLanes q[4];
  TwoLanes t[3];
  TwoLanes s[3];
  for (std::size_t c = 0; c < 4; ++c) {
    q[c] = TwoLanes{static_cast<double>(rotations[4 * files[0] + c]),
                    static_cast<double>(rotations[4 * files[1] + c])};
  }
  for (std::size_t c = 0; c < 3; ++c) {
    t[c] = TwoLanes{static_cast<double>(translations[3 * files[0] + c]),
                    static_cast<double>(translations[3 * files[1] + c])};
    s[c] = TwoLanes{static_cast<double>(scales[3 * files[0] + c]),
                    static_cast<double>(scales[3 * files[1] + c])};
  }
  TwoLanes pose[3][4];
  poseLanes(q, t, s, pose);
  for (std::size_t k = 0; k < 2; ++k) {
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 4; ++c) {
        locals[k][4 * row + c] = pose[row][c][k];
      }
    }
  }
}
#endif

}  // namespace

// The frame's code on each path: the locals of a block of nodes, then each
// node's world from its parent's, then its floats.
struct FramePlain {
  template <typename Value>
  static bool ordinaryPoses(std::size_t count, const Value* translations, const Value* scales) {
    return detail::ordinaryPoses(count, translations, scales);
  }
  template <typename Value>
  static bool quaternionsTaken(std::size_t count, const Value* rotations) {
    bool taken = true;
    for (std::size_t f = 0; f < count; ++f) {
      const Value* q = rotations + 4 * f;
      taken &= quaternionTaken(static_cast<double>(q[0]), static_cast<double>(q[1]),
                               static_cast<double>(q[2]), static_cast<double>(q[3]));
    }
    return taken;
  }
  template <typename Value>
  static void poses(const std::size_t* files, double* const* locals, std::size_t count,
                    const Value* translations, const Value* rotations, const Value* scales) {
    std::size_t k = 0;
#ifdef TRANSFORM_POSE_LANES
    for (; k + 2 <= count; k += 2) {
      twoPoses({files[k], files[k + 1]}, translations, rotations, scales,
               {locals[k], locals[k + 1]});
    }
#endif
    for (; k < count; ++k) {
      onePose(files[k], translations, rotations, scales, locals[k]);
    }
  }
  static void world(const double* left, const double* local, double* world, float* out) {
    productRowsPlain(left, local, world);
    if (out != nullptr) {
      worldFloatsPlain(world, out);
    }
  }
  static void rootWorld(const double* local, double* world, float* out) {
    std::memcpy(world, local, kRowsEntries * sizeof(double));
    if (out != nullptr) {
      worldFloatsPlain(world, out);
    }
  }
};

#ifdef TRANSFORM_POSES_AVX
namespace {

// The same four poses written to locals[0] to locals[3], rows 0 to 2.
template <typename Value>
__attribute__((target("avx"), always_inline)) inline void fourPosesAvx(const std::size_t* files,
                                                                       double* const* locals,
                                                                       const Value* translations,
                                                                       const Value* rotations,
                                                                       const Value* scales) {
  __m256d rows[4][3];
  fourPoseRowsAvx(files, translations, rotations, scales, rows);
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t row = 0; row < 3; ++row) {
      _mm256_storeu_pd(locals[k] + 4 * row, rows[k][row]);
    }
  }
}

}  // namespace

struct FrameAvx {
  template <typename Value>
  __attribute__((target("avx"))) static inline void poses(const std::size_t* files,
                                                          double* const* locals, std::size_t count,
                                                          const Value* translations,
                                                          const Value* rotations,
                                                          const Value* scales) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      fourPosesAvx(files + k, locals + k, translations, rotations, scales);
    }
    for (; k < count; ++k) {
      onePose(files[k], translations, rotations, scales, locals[k]);
    }
  }
  // The floats of the rows row0 to row2 (and 0 0 0 1), as the many-matrix
  // float copy converts them: a row's four entries at once, the rows turned
  // into columns.
  __attribute__((target("avx"))) static inline void floatsOfRows(__m256d row0, __m256d row1,
                                                                 __m256d row2, float* out) {
    __m128 column0 = _mm256_cvtpd_ps(row0);
    __m128 column1 = _mm256_cvtpd_ps(row1);
    __m128 column2 = _mm256_cvtpd_ps(row2);
    __m128 column3 = _mm_setr_ps(0.0F, 0.0F, 0.0F, 1.0F);
    _MM_TRANSPOSE4_PS(column0, column1, column2, column3);
    _mm_storeu_ps(out, column0);
    _mm_storeu_ps(out + 4, column1);
    _mm_storeu_ps(out + 8, column2);
    _mm_storeu_ps(out + 12, column3);
  }
  // world = left x local, with formProductAvx's operations, operand for
  // operand, on rows 0 to 2: a row of the product is a broadcast entry of
  // left times a row of local, added from +0.0 in the order k = 0..3,
  // local's row 3 being 0 0 0 1. Then, unless out is null, its floats, from
  // the registers.
  __attribute__((target("avx"))) static inline void worldOfRows(const double* left, __m256d local0,
                                                                __m256d local1, __m256d local2,
                                                                double* world, float* out) {
    const __m256d local3 = _mm256_setr_pd(0.0, 0.0, 0.0, 1.0);
    __m256d rows[3];
    for (std::size_t r = 0; r < 3; ++r) {
      const double* l = left + 4 * r;
      __m256d sum =
          _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(_mm256_broadcast_sd(&l[0]), local0));
      sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[1]), local1));
      sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[2]), local2));
      rows[r] = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(&l[3]), local3));
    }
    _mm256_storeu_pd(world, rows[0]);
    _mm256_storeu_pd(world + 4, rows[1]);
    _mm256_storeu_pd(world + 8, rows[2]);
    if (out != nullptr) {
      floatsOfRows(rows[0], rows[1], rows[2], out);
    }
  }
  __attribute__((target("avx"))) static inline void world(const double* left, const double* local,
                                                          double* world, float* out) {
    worldOfRows(left, _mm256_loadu_pd(local), _mm256_loadu_pd(local + 4),
                _mm256_loadu_pd(local + 8), world, out);
  }
  // A root's world, its local rows copied, then its floats.
  __attribute__((target("avx"))) static inline void rootWorldOfRows(__m256d row0, __m256d row1,
                                                                    __m256d row2, double* world,
                                                                    float* out) {
    _mm256_storeu_pd(world, row0);
    _mm256_storeu_pd(world + 4, row1);
    _mm256_storeu_pd(world + 8, row2);
    if (out != nullptr) {
      floatsOfRows(row0, row1, row2, out);
    }
  }
  __attribute__((target("avx"))) static inline void rootWorld(const double* local, double* world,
                                                              float* out) {
    rootWorldOfRows(_mm256_loadu_pd(local), _mm256_loadu_pd(local + 4), _mm256_loadu_pd(local + 8),
                    world, out);
  }
  // The nodes of a scene without matrix nodes, four at a time, their poses
  // kept in registers from the lanes to the products. Returns how many it
  // formed (count rounded down to four): the rest go through formNodes.
  template <typename Nodes, typename Value>
  __attribute__((target("avx"))) static std::size_t posesAndWorlds(
      double* worlds, const std::int32_t* parents, const std::int32_t* fileOf, const Nodes& nodes,
      std::size_t count, const Value* translations, const Value* rotations, const Value* scales,
      float* columnMajor) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      std::size_t internal[4];
      std::size_t files[4];
      for (std::size_t j = 0; j < 4; ++j) {
        internal[j] = nodes[k + j];
        files[j] = static_cast<std::size_t>(fileOf[internal[j]]);
      }
      __m256d rows[4][3];
      fourPoseRowsAvx(files, translations, rotations, scales, rows);
      for (std::size_t j = 0; j < 4; ++j) {
        double* world = worlds + internal[j] * kRowsEntries;
        float* out = columnMajor == nullptr ? nullptr : columnMajor + 16 * files[j];
        const std::int32_t parent = parents[internal[j]];
        if (parent < 0) {
          rootWorldOfRows(rows[j][0], rows[j][1], rows[j][2], world, out);
        } else {
          worldOfRows(worlds + static_cast<std::size_t>(parent) * kRowsEntries, rows[j][0],
                      rows[j][1], rows[j][2], world, out);
        }
      }
    }
    return k;
  }
  // ordinaryPoses's answer, four values at a time: x - x is +0 for finite x
  // and NaN otherwise, whatever the order of the sums.
  template <typename Value>
  __attribute__((target("avx"))) static bool ordinaryPoses(std::size_t count,
                                                           const Value* translations,
                                                           const Value* scales) {
    const std::size_t n = 3 * count;
    const __m256d four = _mm256_set1_pd(4.0);
    __m256d zeros = _mm256_setzero_pd();
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      const __m256d t = fourAvx(translations + k);
      const __m256d s = _mm256_mul_pd(fourAvx(scales + k), four);
      zeros = _mm256_add_pd(zeros, _mm256_add_pd(_mm256_sub_pd(t, t), _mm256_sub_pd(s, s)));
    }
    bool ordinary = _mm256_movemask_pd(_mm256_cmp_pd(zeros, zeros, _CMP_UNORD_Q)) == 0;
    for (; k < n; ++k) {
      const auto t = static_cast<double>(translations[k]);
      const double s = static_cast<double>(scales[k]) * 4.0;
      ordinary &= (t - t) + (s - s) == 0.0;
    }
    return ordinary;
  }
  // Whether unitQuaternion takes each of count quaternions: four at a time,
  // each lane's squared length summed as squaredLengthLanes sums it, its
  // distance from 1 against the tolerance (a NaN is refused, as there).
  template <typename Value>
  __attribute__((target("avx"))) static bool quaternionsTaken(std::size_t count,
                                                              const Value* rotations) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d tolerance = _mm256_set1_pd(Matrix::kQuaternionTolerance);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    __m256d refused = _mm256_setzero_pd();
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) {
      __m256d x = fourAvx(rotations + 4 * f);
      __m256d y = fourAvx(rotations + 4 * f + 4);
      __m256d z = fourAvx(rotations + 4 * f + 8);
      __m256d w = fourAvx(rotations + 4 * f + 12);
      transposeAvx(x, y, z, w);
      const FourLanes quaternion[4] = {x, y, z, w};
      FourLanes squared;
      squaredLengthLanes(quaternion, squared);
      const __m256d off = _mm256_and_pd(_mm256_sub_pd(squared, one), magnitude);
      refused = _mm256_or_pd(refused, _mm256_cmp_pd(off, tolerance, _CMP_NLE_UQ));
    }
    bool taken = _mm256_movemask_pd(refused) == 0;
    for (; f < count; ++f) {
      const Value* q = rotations + 4 * f;
      taken &= quaternionTaken(static_cast<double>(q[0]), static_cast<double>(q[1]),
                               static_cast<double>(q[2]), static_cast<double>(q[3]));
    }
    return taken;
  }
  // The many-matrix float copy's conversion: a row's four entries at once,
  // the rows turned into columns.
  __attribute__((target("avx"))) static inline void floats(const double* world, float* out) {
    __m128 row0 = _mm256_cvtpd_ps(_mm256_loadu_pd(world));
    __m128 row1 = _mm256_cvtpd_ps(_mm256_loadu_pd(world + 4));
    __m128 row2 = _mm256_cvtpd_ps(_mm256_loadu_pd(world + 8));
    __m128 row3 = _mm_setr_ps(0.0F, 0.0F, 0.0F, 1.0F);
    _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
    _mm_storeu_ps(out, row0);
    _mm_storeu_ps(out + 4, row1);
    _mm_storeu_ps(out + 8, row2);
    _mm_storeu_ps(out + 12, row3);
  }
};
#endif

// The nodes a frame forms, in the scene's order: a run of them (the whole
// frame) or a list (the changed-node frame's walk).
struct NodeRange {
  std::size_t first;
  std::size_t operator[](std::size_t k) const { return first + k; }
};
struct NodeList {
  const std::int32_t* nodes;
  std::size_t operator[](std::size_t k) const { return static_cast<std::size_t>(nodes[k]); }
};
// The nodes of another such sequence from its first on.
template <typename Nodes>
struct NodesFrom {
  const Nodes& nodes;
  std::size_t first;
  std::size_t operator[](std::size_t k) const { return nodes[first + k]; }
};

// Everything a scene does beyond its construction, with the access its
// private storage needs.
struct SceneFrames {
  // Whether setPose takes the pose with these values: poseTaken's own
  // question, its quaternion test without the division.
  TRANSFORM_ALWAYS_INLINE static bool poseValuesTaken(const double (&t)[3], const double (&q)[4],
                                                      const double (&s)[3]) {
    constexpr double kSafeScale = 0x1p1022;
    const bool ordinary = std::fabs(s[0]) < kSafeScale && std::fabs(s[1]) < kSafeScale &&
                          std::fabs(s[2]) < kSafeScale &&
                          t[0] * 0.0 + t[1] * 0.0 + t[2] * 0.0 == 0.0;
    return ordinary ? quaternionTaken(q[0], q[1], q[2], q[3]) : poseTaken(t, q, s);
  }

  // Whether setPose takes the pose of every pose node among the count
  // nodes.
  template <typename Nodes, typename Value>
  static bool posesTaken(const Scene& scene, const Nodes& nodes, std::size_t count,
                         const Value* translations, const Value* rotations, const Value* scales) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = nodes[k];
      if (scene.matrixNodes[i] != 0) {
        continue;
      }
      const auto file = static_cast<std::size_t>(scene.fileOf[i]);
      double t[3];
      double q[4];
      double s[3];
      widen(translations, file, t);
      widen(rotations, file, q);
      widen(scales, file, s);
      if (!poseValuesTaken(t, q, s)) {
        return false;
      }
    }
    return true;
  }

  // As posesTaken for a whole scene of pose nodes, straight through the
  // arrays: every translation finite and every scale below 2^1022
  // (ordinaryPoses), then every quaternion's squared length, taken without
  // a branch a node; a pose node node by node where that fails.
  template <typename Code, typename Value>
  TRANSFORM_ALWAYS_INLINE static bool allPosesTakenOn(const Scene& scene, const Value* translations,
                                                      const Value* rotations, const Value* scales) {
    const std::size_t count = scene.nodeCount;
    if (!Code::ordinaryPoses(count, translations, scales)) {
      return posesTaken(scene, NodeRange{0}, count, translations, rotations, scales);
    }
    return Code::quaternionsTaken(count, rotations);
  }

  template <typename Value>
  static bool allPosesTaken(Path path, const Scene& scene, const Value* translations,
                            const Value* rotations, const Value* scales) {
#ifdef TRANSFORM_POSES_AVX
    if (mayUse(path, Path::avx)) {
      return allPosesTakenOn<FrameAvx>(scene, translations, rotations, scales);
    }
#else
    static_cast<void>(path);
#endif
    return allPosesTakenOn<FramePlain>(scene, translations, rotations, scales);
  }

  // The count nodes formed on Code's path, in their order, parents before
  // children: every world a product reads is this frame's or was left by
  // an earlier one.
  template <typename Code, typename Nodes, typename Value>
  TRANSFORM_ALWAYS_INLINE static void formNodes(Scene& scene, const Nodes& nodes, std::size_t count,
                                                const Value* translations, const Value* rotations,
                                                const Value* scales, float* columnMajor) {
    double blockLocals[kBlock][kRowsEntries];
    std::size_t files[kBlock];
    double* poseLocals[kBlock];
    // Held here, not read through the scene at every node: the compiler
    // cannot tell that the stores below leave them be.
    double* const worlds = scene.worlds;
    const double* const locals = scene.locals;
    const std::int32_t* const parents = scene.parents;
    const std::int32_t* const fileOf = scene.fileOf;
    const unsigned char* const matrixNodes = scene.hasMatrixNodes ? scene.matrixNodes : nullptr;
    for (std::size_t start = 0; start < count; start += kBlock) {
      const std::size_t n = std::min(kBlock, count - start);
      std::size_t poses = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = nodes[start + k];
        if (matrixNodes != nullptr && matrixNodes[i] != 0) {
          std::memcpy(blockLocals[k], locals + i * kRowsEntries, sizeof blockLocals[k]);
        } else {
          files[poses] = static_cast<std::size_t>(fileOf[i]);
          poseLocals[poses] = blockLocals[k];
          ++poses;
        }
      }
      Code::poses(files, poseLocals, poses, translations, rotations, scales);
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = nodes[start + k];
        double* world = worlds + i * kRowsEntries;
        float* out = columnMajor == nullptr
                         ? nullptr
                         : columnMajor + 16 * static_cast<std::size_t>(fileOf[i]);
        const std::int32_t parent = parents[i];
        if (parent < 0) {
          Code::rootWorld(blockLocals[k], world, out);
        } else {
          Code::world(worlds + static_cast<std::size_t>(parent) * kRowsEntries, blockLocals[k],
                      world, out);
        }
      }
    }
  }

#ifdef TRANSFORM_POSES_AVX
  template <typename Nodes, typename Value>
  __attribute__((target("avx"))) static void formNodesAvx(Scene& scene, const Nodes& nodes,
                                                          std::size_t count,
                                                          const Value* translations,
                                                          const Value* rotations,
                                                          const Value* scales, float* columnMajor) {
    std::size_t formed = 0;
    if (!scene.hasMatrixNodes) {
      formed = FrameAvx::posesAndWorlds(scene.worlds, scene.parents, scene.fileOf, nodes, count,
                                        translations, rotations, scales, columnMajor);
    }
    formNodes<FrameAvx>(scene, NodesFrom<Nodes>{nodes, formed}, count - formed, translations,
                        rotations, scales, columnMajor);
  }
#endif

  template <typename Nodes, typename Value>
  static void form(Path path, Scene& scene, const Nodes& nodes, std::size_t count,
                   const Value* translations, const Value* rotations, const Value* scales,
                   float* columnMajor) {
#ifdef TRANSFORM_POSES_AVX
    if (mayUse(path, Path::avx)) {
      TRANSFORM_COUNT_CODE(sceneFrame, Path::avx);
      formNodesAvx(scene, nodes, count, translations, rotations, scales, columnMajor);
      return;
    }
#else
    static_cast<void>(path);
#endif
    TRANSFORM_COUNT_CODE(sceneFrame, Path::plain);
    formNodes<FramePlain>(scene, nodes, count, translations, rotations, scales, columnMajor);
  }

  // Whether any node is a pose node.
  static bool anyPoseNode(const Scene& scene) {
    return std::find(scene.matrixNodes, scene.matrixNodes + scene.nodeCount, 0) !=
           scene.matrixNodes + scene.nodeCount;
  }

  template <typename Value>
  static bool wholeFrame(Path path, Scene& scene, const Value* translations, const Value* rotations,
                         const Value* scales, float* columnMajor) {
    const std::size_t count = scene.nodeCount;
    if (count == 0) {
      return true;
    }
    if (scene.hasPoseNodes) {
      if (translations == nullptr || rotations == nullptr || scales == nullptr) {
        return false;
      }
      const bool taken =
          scene.hasMatrixNodes
              ? posesTaken(scene, NodeRange{0}, count, translations, rotations, scales)
              : allPosesTaken(path, scene, translations, rotations, scales);
      if (!taken) {
        return false;
      }
    }
    form(path, scene, NodeRange{0}, count, translations, rotations, scales, columnMajor);
    return true;
  }

  template <typename Value>
  static bool changedFrame(Path path, Scene& scene, const Value* translations,
                           const Value* rotations, const Value* scales, const std::int32_t* changed,
                           std::size_t changedCount, float* columnMajor) {
    if (changedCount == 0) {
      return true;
    }
    if (changed == nullptr) {
      return false;
    }
    const auto size = static_cast<std::int64_t>(scene.nodeCount);
    for (std::size_t k = 0; k < changedCount; ++k) {
      if (changed[k] < 0 || changed[k] >= size) {
        return false;
      }
    }
    // The listed nodes in the scene's order, each once: ancestors before
    // their descendants. Each not yet reached starts a breadth-first walk of
    // its subtree, appended to the walk: parents before children again.
    std::size_t listedCount = 0;
    for (std::size_t k = 0; k < changedCount; ++k) {
      const std::int32_t internal = scene.internalOf[changed[k]];
      if (scene.marks[internal] == 0) {
        scene.marks[internal] = 1;
        scene.listed[listedCount++] = internal;
      }
    }
    for (std::size_t k = 0; k < listedCount; ++k) {
      scene.marks[scene.listed[k]] = 0;
    }
    std::sort(scene.listed, scene.listed + listedCount);
    std::size_t walked = 0;
    for (std::size_t k = 0; k < listedCount; ++k) {
      const std::int32_t root = scene.listed[k];
      if (scene.marks[root] != 0) {
        continue;
      }
      std::size_t next = walked;
      scene.walk[walked++] = root;
      scene.marks[root] = 1;
      while (next < walked) {
        const std::int32_t node = scene.walk[next++];
        for (std::int32_t c = scene.childStart[node]; c < scene.childStart[node + 1]; ++c) {
          const std::int32_t child = scene.children[c];
          scene.walk[walked++] = child;
          scene.marks[child] = 1;
        }
      }
    }
    for (std::size_t k = 0; k < walked; ++k) {
      scene.marks[scene.walk[k]] = 0;
    }
    const NodeList nodes{scene.walk};
    bool posesThere = true;
    if (translations == nullptr || rotations == nullptr || scales == nullptr) {
      for (std::size_t k = 0; k < walked && posesThere; ++k) {
        posesThere = scene.matrixNodes[scene.walk[k]] != 0;
      }
    } else {
      posesThere = posesTaken(scene, nodes, walked, translations, rotations, scales);
    }
    if (!posesThere) {
      return false;
    }
    form(path, scene, nodes, walked, translations, rotations, scales, columnMajor);
    return true;
  }

  template <typename Value>
  static bool setLocals(Scene& scene, const std::int32_t* nodes, std::size_t count,
                        const Value* columnMajor) {
    if (count == 0) {
      return true;
    }
    if (nodes == nullptr || columnMajor == nullptr) {
      return false;
    }
    const auto size = static_cast<std::int64_t>(scene.nodeCount);
    for (std::size_t k = 0; k < count; ++k) {
      if (nodes[k] < 0 || nodes[k] >= size || !localMatrixTaken(columnMajor + 16 * k)) {
        return false;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      const auto internal = static_cast<std::size_t>(scene.internalOf[nodes[k]]);
      double* local = scene.locals + internal * kRowsEntries;
      const Value* values = columnMajor + 16 * k;
      for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
          if constexpr (sizeof(Value) == sizeof(double)) {
            std::memcpy(&local[r * 4 + c], &values[c * 4 + r], sizeof(double));
          } else {
            local[r * 4 + c] = static_cast<double>(values[c * 4 + r]);
          }
        }
      }
      scene.matrixNodes[internal] = 1;
    }
    scene.hasPoseNodes = anyPoseNode(scene);
    scene.hasMatrixNodes = true;
    return true;
  }

  // node's world as a 4x4 table.
  static void worldTable(const Scene& scene, std::size_t node, Table& table) {
    const auto internal = static_cast<std::size_t>(scene.internalOf[node]);
    std::memcpy(table, scene.worlds + internal * kRowsEntries, kRowsEntries * sizeof(double));
    std::memcpy(table[3], kLastRow, sizeof kLastRow);
  }

  static bool jointMatrices(Path path, const Scene& scene, const Skin* skin, float* columnMajor) {
    if (skin == nullptr) {
      return false;
    }
    if (skin->jointCount == 0) {
      return true;
    }
    if (columnMajor == nullptr) {
      return false;
    }
    for (std::size_t k = 0; k < skin->jointCount; ++k) {
      if (static_cast<std::size_t>(skin->joints[k]) >= scene.nodeCount) {
        return false;
      }
    }
    using ProductCode = void (*)(const double* const*, const double* const*, double* const*);
    ProductCode formProductOn = formProductPlain;
#ifdef TRANSFORM_PRODUCT_AVX
    if (mayUse(path, Path::avx)) {
      TRANSFORM_COUNT_CODE(jointMatrices, Path::avx);
      formProductOn = formProductAvx;
    } else {
      TRANSFORM_COUNT_CODE(jointMatrices, Path::plain);
    }
#else
    static_cast<void>(path);
    TRANSFORM_COUNT_CODE(jointMatrices, Path::plain);
#endif
    for (std::size_t k = 0; k < skin->jointCount; ++k) {
      const auto internal = static_cast<std::size_t>(scene.internalOf[skin->joints[k]]);
      const double* world = scene.worlds + internal * kRowsEntries;
      const double* const left[4] = {world, world + 4, world + 8, kLastRow};
      const double* inverseBind = skin->inverseBinds + 16 * k;
      const double* const right[4] = {inverseBind, inverseBind + 4, inverseBind + 8,
                                      inverseBind + 12};
      Table product;
      double* const rows[4] = {product[0], product[1], product[2], product[3]};
      formProductOn(left, right, rows);
      float* out = columnMajor + 16 * k;
      writeColumnMajor(rows, out);
    }
    return true;
  }
};

}  // namespace detail

bool Scene::setLocalMatrices(const std::int32_t* nodes, std::size_t count,
                             const float* columnMajor) {
  return detail::SceneFrames::setLocals(*this, nodes, count, columnMajor);
}

bool Scene::setLocalMatrices(const std::int32_t* nodes, std::size_t count,
                             const double* columnMajor) {
  return detail::SceneFrames::setLocals(*this, nodes, count, columnMajor);
}

bool Scene::setPoses(const float* translations, const float* rotations, const float* scales,
                     float* columnMajor) {
  return detail::SceneFrames::wholeFrame(detail::kWidest, *this, translations, rotations, scales,
                                         columnMajor);
}

bool Scene::setPoses(const double* translations, const double* rotations, const double* scales,
                     float* columnMajor) {
  return detail::SceneFrames::wholeFrame(detail::kWidest, *this, translations, rotations, scales,
                                         columnMajor);
}

bool Scene::setPoses(const float* translations, const float* rotations, const float* scales,
                     const std::int32_t* changed, std::size_t changedCount, float* columnMajor) {
  return detail::SceneFrames::changedFrame(detail::kWidest, *this, translations, rotations, scales,
                                           changed, changedCount, columnMajor);
}

bool Scene::setPoses(const double* translations, const double* rotations, const double* scales,
                     const std::int32_t* changed, std::size_t changedCount, float* columnMajor) {
  return detail::SceneFrames::changedFrame(detail::kWidest, *this, translations, rotations, scales,
                                           changed, changedCount, columnMajor);
}

bool Scene::copyWorld(std::size_t node, Matrix* out) const {
  if (out == nullptr || node >= nodeCount) {
    return false;
  }
  detail::Table table;
  detail::SceneFrames::worldTable(*this, node, table);
  detail::writeRows(table, out->getContent());
  return true;
}

Matrix* Scene::getWorld(std::size_t node) const {
  if (node >= nodeCount) {
    return nullptr;
  }
  detail::Table table;
  detail::SceneFrames::worldTable(*this, node, table);
  return new Matrix(table);
}

bool Scene::copyJointMatrices(const Skin* skin, float* columnMajor) const {
  return detail::SceneFrames::jointMatrices(detail::kWidest, *this, skin, columnMajor);
}

Skin* Skin::getSkin(const std::int32_t* joints, std::size_t count, const float* inverseBinds) {
  if (count > detail::kLargestCount ||
      count > std::numeric_limits<std::size_t>::max() / detail::kJointBytes ||
      (count != 0 && (joints == nullptr || inverseBinds == nullptr))) {
    return nullptr;
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (joints[k] < 0) {
      return nullptr;
    }
  }
  std::unique_ptr<Skin> skin(new Skin());
  skin->jointCount = count;
  if (count != 0) {
    skin->storage = new unsigned char[count * detail::kJointBytes];
    skin->inverseBinds = reinterpret_cast<double*>(skin->storage);
    skin->joints = reinterpret_cast<std::int32_t*>(skin->storage + count * 16 * sizeof(double));
    for (std::size_t k = 0; k < count; ++k) {
      skin->joints[k] = joints[k];
      double* rows = skin->inverseBinds + 16 * k;
      const float* values = inverseBinds + 16 * k;
      for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
          rows[r * 4 + c] = static_cast<double>(values[c * 4 + r]);
        }
      }
    }
  }
  return skin.release();
}

Skin::~Skin() { delete[] storage; }

std::size_t Skin::getCount() const { return jointCount; }

namespace detail {

bool scenePosesOn(Path path, Scene& scene, const float* translations, const float* rotations,
                  const float* scales, const std::int32_t* changed, std::size_t changedCount,
                  bool wholeFrame, float* columnMajor) {
  return wholeFrame
             ? SceneFrames::wholeFrame(path, scene, translations, rotations, scales, columnMajor)
             : SceneFrames::changedFrame(path, scene, translations, rotations, scales, changed,
                                         changedCount, columnMajor);
}

bool scenePosesOn(Path path, Scene& scene, const double* translations, const double* rotations,
                  const double* scales, const std::int32_t* changed, std::size_t changedCount,
                  bool wholeFrame, float* columnMajor) {
  return wholeFrame
             ? SceneFrames::wholeFrame(path, scene, translations, rotations, scales, columnMajor)
             : SceneFrames::changedFrame(path, scene, translations, rotations, scales, changed,
                                         changedCount, columnMajor);
}

bool jointMatricesOn(Path path, const Scene& scene, const Skin* skin, float* columnMajor) {
  return SceneFrames::jointMatrices(path, scene, skin, columnMajor);
}

}  // namespace detail

}  // namespace xform
