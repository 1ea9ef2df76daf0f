// Scene and Skin against the one-matrix operations they promise the bits of,
// on every processor path: whole frames, changed-node frames, local matrices,
// joint matrices, scenes whose worlds overflow, and every refusal with
// everything left untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/scene.h"

namespace {

using testing_support::runnablePaths;
using xform::detail::Path;
using ScenePtr = std::unique_ptr<Scene>;
using SkinPtr = std::unique_ptr<Skin>;

// Fill value for float outputs: a float still equal to it after a call counts as unwritten. The
// check compares by value, so a written float that happened to equal it would count as untouched.
constexpr float kSentinel = -12345.0F;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares the stored bits rather than using ==, so a NaN matches a NaN with the same bits and +0
// differs from -0. The overflow test needs this because its expected worlds hold NaN, which ==
// would never match.
bool sameBits(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Float twin of the double comparison, used on the floats a scene writes, where NaN entries also
// have to match.
bool sameBits(float a, float b) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// A forest in a shuffled file order, every node's parent anywhere in the
// file, or (not shuffled) with every parent before its children: the
// scene keeps the second order as it is and reorders the first.
struct Forest {
  // parents[i] is the file index of node i's parent, or -1 for a root.
  std::vector<std::int32_t> parents;
  std::vector<std::int32_t> order;  // parents before children, file indices
};

// Gives each hidden index i a parent below i, so the hidden order is already parents-first. fileOf
// then renames hidden indices to file indices, and order lists the file indices in hidden order.
// For example, hidden parents {-1, 0, 0} with fileOf {2, 0, 1} give parents {2, 2, -1} and order
// {2, 0, 1}. Without shuffling, fileOf is the identity and each parent index is below its child's.
Forest randomForest(std::size_t count, std::uint32_t seed, bool shuffled = true) {
  std::mt19937 random(seed);
  // Built parents first in a hidden order, then shuffled into the file's.
  std::vector<std::int32_t> hiddenParent(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Node 0 has to be a root, because random() % i would divide by zero there. Any later node
    // becomes a root about one time in sixteen.
    const bool root = i == 0 || random() % 16 == 0;
    hiddenParent[i] = root ? -1 : static_cast<std::int32_t>(random() % i);
  }
  std::vector<std::int32_t> fileOf(count);
  for (std::size_t i = 0; i < count; ++i) {
    fileOf[i] = static_cast<std::int32_t>(i);
  }
  // The parents were drawn before the shuffle, so one seed gives the same tree shuffled or not,
  // only numbered differently.
  if (shuffled) {
    std::shuffle(fileOf.begin(), fileOf.end(), random);
  }
  Forest forest;
  forest.parents.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = hiddenParent[i];
    // Both the child and its parent are renamed through fileOf, so the tree's shape survives the
    // renumbering.
    forest.parents[static_cast<std::size_t>(fileOf[i])] =
        parent < 0 ? -1 : fileOf[static_cast<std::size_t>(parent)];
  }
  forest.order = fileOf;
  return forest;
}

// Poses indexed by file node, as a glTF file's floats or as doubles.
template <typename Value>
struct Poses {
  // Three values per node for translation and scale, four for the rotation quaternion, each at 3 *
  // i or 4 * i.
  std::vector<Value> translations;
  std::vector<Value> rotations;
  std::vector<Value> scales;
};

// Draws quaternions from the cube and rejects those shorter than 0.1, so the division does not
// blow up near zero. They are normalised in double and then cast, so float quaternions are only
// close to unit length. Scales fall in [-scaleRange, scaleRange) and can be negative or near zero.
template <typename Value>
Poses<Value> randomPoses(std::size_t count, std::uint32_t seed, double scaleRange = 2.0) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Poses<Value> poses;
  for (std::size_t i = 0; i < count; ++i) {
    double q[4];
    double length = 0.0;
    do {
      for (double& c : q) {
        c = unit(random);
      }
      length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    } while (length < 0.1);
    for (const double c : q) {
      poses.rotations.push_back(static_cast<Value>(c / length));
    }
    for (int c = 0; c < 3; ++c) {
      // Translation and scale draws alternate on one generator, so changing the draw order would
      // change every later pose for a given seed.
      poses.translations.push_back(static_cast<Value>(10.0 * unit(random)));
      poses.scales.push_back(static_cast<Value>(scaleRange * unit(random)));
    }
  }
  return poses;
}

// A local matrix as a glTF node's `matrix`: a pose, column-major.
std::vector<float> localMatrixFloats(std::uint32_t seed) {
  // Goes through a one-node float pose widened to double. The returned 16 floats are therefore the
  // float form of a matrix that setPose accepted.
  const Poses<float> pose = randomPoses<float>(1, seed);
  Matrix local;
  const double t[3] = {pose.translations[0], pose.translations[1], pose.translations[2]};
  const double q[4] = {pose.rotations[0], pose.rotations[1], pose.rotations[2], pose.rotations[3]};
  const double s[3] = {pose.scales[0], pose.scales[1], pose.scales[2]};
  EXPECT_TRUE(local.setPose(t, q, s));
  float values[16];
  local.copyColumnMajor(values);
  return {values, values + 16};
}

// What the one-matrix operations give on path for every node of a forest:
// worlds and floats indexed by file node.
template <typename Value>
struct Expected {
  // World of each file node, filled by oneAtATime in the forest's parents-first order.
  std::vector<Matrix> worlds;
  // 16 floats per node at 16 * i, as floatsOn converts that node's world.
  std::vector<float> floats;
};

// Reference frame built from one-matrix operations on the same path, with no Scene involved. Each
// local comes from posesOn with a count of 1. A matrix node's local is then overwritten by its
// listed values. The walk follows forest.order, so a parent's world is finished before any child
// reads it. A root copies its local; any other node's world is productOn(parent world, local),
// with the parent on the left.
template <typename Value>
Expected<Value> oneAtATime(Path path, const Forest& forest, const Poses<Value>& poses,
                           const std::vector<std::int32_t>& matrixNodes,
                           const std::vector<float>& matrixValues) {
  const std::size_t count = forest.parents.size();
  std::vector<Matrix> locals(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The one-matrix operations take arrays of Matrix pointers; this is a one-element array.
    Matrix* one = &locals[i];
    EXPECT_TRUE(xform::detail::posesOn(path, &one, 1, &poses.translations[3 * i],
                                       &poses.rotations[4 * i], &poses.scales[3 * i]));
  }
  for (std::size_t k = 0; k < matrixNodes.size(); ++k) {
    // Block k of matrixValues, 16 floats, belongs to matrixNodes[k].
    Matrix* one = &locals[static_cast<std::size_t>(matrixNodes[k])];
    EXPECT_TRUE(Matrix::setFromColumnMajor(&one, 1, &matrixValues[16 * k]));
  }
  Expected<Value> expected;
  expected.worlds.resize(count);
  expected.floats.resize(16 * count);
  for (const std::int32_t node : forest.order) {
    const auto i = static_cast<std::size_t>(node);
    const std::int32_t parent = forest.parents[i];
    if (parent < 0) {
      expected.worlds[i].setCopy(&locals[i]);
    } else {
      double product[4][4];
      xform::detail::productOn(path, expected.worlds[static_cast<std::size_t>(parent)], locals[i],
                               product);
      expected.worlds[i] = Matrix(product);
    }
    const Matrix* world = &expected.worlds[i];
    EXPECT_TRUE(xform::detail::floatsOn(path, &world, 1, &expected.floats[16 * i]));
  }
  return expected;
}

// Every node's world and floats against the expected ones, bit for bit.
template <typename Value>
void expectScene(const Scene& scene, const std::vector<float>& floats,
                 const Expected<Value>& expected) {
  // An ASSERT here returns from this helper only; the test then carries on after the first
  // mismatch it reports.
  ASSERT_EQ(scene.getCount(), expected.worlds.size());
  for (std::size_t i = 0; i < scene.getCount(); ++i) {
    Matrix world;
    ASSERT_TRUE(scene.copyWorld(i, &world));
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const double got = world.getPosition(r, c);
        const double want = expected.worlds[i].getPosition(r, c);
        ASSERT_TRUE(sameBits(got, want))
            << "node " << i << " (" << r << ", " << c << "): " << got << " against " << want;
      }
    }
    // The floats are compared bitwise too, so NaN floats from overflowing worlds must come out
    // with the same bits.
    for (std::size_t k = 0; k < 16; ++k) {
      ASSERT_TRUE(sameBits(floats[16 * i + k], expected.floats[16 * i + k]))
          << "node " << i << " float " << k;
    }
  }
}

// Every world and float of a scene, to see that a refused call left them.
struct Snapshot {
  // 16 doubles per node, in the row-by-column order in which getPosition reads them.
  std::vector<double> worlds;
  std::vector<float> floats;
};

Snapshot snapshot(const Scene& scene, const std::vector<float>& floats) {
  Snapshot shot;
  shot.floats = floats;
  for (std::size_t i = 0; i < scene.getCount(); ++i) {
    // getWorld hands back a Matrix that the unique_ptr takes and deletes.
    std::unique_ptr<Matrix> world(scene.getWorld(i));
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        shot.worlds.push_back(world->getPosition(r, c));
      }
    }
  }
  return shot;
}

bool sameSnapshot(const Snapshot& a, const Snapshot& b) {
  // Sizes are checked first so memcmp never reads past the shorter vector. Comparing bytes lets
  // NaN entries match themselves, which vector == would not allow.
  return a.worlds.size() == b.worlds.size() && a.floats.size() == b.floats.size() &&
         std::memcmp(a.worlds.data(), b.worlds.data(), a.worlds.size() * sizeof(double)) == 0 &&
         std::memcmp(a.floats.data(), b.floats.data(), a.floats.size() * sizeof(float)) == 0;
}

// Children lists of a forest, glTF's way, siblings in index order.
void childrenLists(const Forest& forest, std::vector<std::size_t>& offsets,
                   std::vector<std::int32_t>& children) {
  // Node i's children sit in children[offsets[i]] up to children[offsets[i + 1]]. Scanning j in
  // ascending order keeps siblings in index order. For example, parents {-1, 0, 0} give offsets
  // {0, 2, 2, 2} and children {1, 2}.
  const std::size_t count = forest.parents.size();
  offsets.assign(count + 1, 0);
  children.clear();
  for (std::size_t i = 0; i < count; ++i) {
    offsets[i] = children.size();
    for (std::size_t j = 0; j < count; ++j) {
      if (forest.parents[j] == static_cast<std::int32_t>(i)) {
        children.push_back(static_cast<std::int32_t>(j));
      }
    }
  }
  // The extra last offset closes the final node's range.
  offsets[count] = children.size();
}

class SceneFrame : public ::testing::TestWithParam<Path> {};

// Runs the suite once per path this build and processor can run, named by nameOf so a failure
// shows its path.
INSTANTIATE_TEST_SUITE_P(Paths, SceneFrame, ::testing::ValuesIn(runnablePaths()),
                         [](const auto& row) { return xform::detail::nameOf(row.param); });

// Makes every seventh node (0, 7, 14, ...) a matrix node with its own matrix. Two scenes of one
// forest are built, one from parents and one from children lists. Each must match the reference
// bit for bit after a whole frame: no changed list, whole set to true, floats prefilled with the
// sentinel.
template <typename Value>
void wholeFrameMatches(Path path, std::size_t count, std::uint32_t seed, bool shuffled,
                       bool withMatrixNodes) {
  const Forest forest = randomForest(count, seed, shuffled);
  const Poses<Value> poses = randomPoses<Value>(count, seed + 1);
  std::vector<std::int32_t> matrixNodes;
  std::vector<float> matrixValues;
  for (std::size_t i = 0; withMatrixNodes && i < count; i += 7) {
    matrixNodes.push_back(static_cast<std::int32_t>(i));
    const std::vector<float> values = localMatrixFloats(seed + static_cast<std::uint32_t>(i));
    matrixValues.insert(matrixValues.end(), values.begin(), values.end());
  }
  const Expected<Value> expected = oneAtATime(path, forest, poses, matrixNodes, matrixValues);

  std::vector<std::size_t> offsets;
  std::vector<std::int32_t> children;
  childrenLists(forest, offsets, children);
  ScenePtr fromParents(Scene::getScene(forest.parents.data(), count));
  ScenePtr fromChildren(Scene::getSceneFromChildren(offsets.data(), children.data(), count));
  // Both ways of building the scene must give the same bits, whether the scene keeps the file
  // order or reorders it.
  for (Scene* scene : {fromParents.get(), fromChildren.get()}) {
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(
        scene->setLocalMatrices(matrixNodes.data(), matrixNodes.size(), matrixValues.data()));
    std::vector<float> floats(16 * count, kSentinel);
    ASSERT_TRUE(xform::detail::scenePosesOn(path, *scene, poses.translations.data(),
                                            poses.rotations.data(), poses.scales.data(), nullptr, 0,
                                            true, floats.data()));
    expectScene(*scene, floats, expected);
  }
}

TEST_P(SceneFrame, WholeFrameHasTheOneMatrixOperationsBits) {
  // Sizes around the lanes (2, 4) and the block of 64 nodes; scenes kept in
  // the file's order and reordered, with matrix nodes and without.
  for (const std::size_t count : {1U, 2U, 3U, 5U, 63U, 64U, 65U, 300U}) {
    for (const bool shuffled : {false, true}) {
      for (const bool withMatrixNodes : {false, true}) {
        SCOPED_TRACE(::testing::Message() << count << " nodes, shuffled " << shuffled
                                          << ", matrix nodes " << withMatrixNodes);
        // Seeding by count gives each size its own forest. The double run adds 100, so it gets
        // different poses from the float run.
        const auto seed = static_cast<std::uint32_t>(count);
        wholeFrameMatches<float>(GetParam(), count, seed, shuffled, withMatrixNodes);
        wholeFrameMatches<double>(GetParam(), count, seed + 100, shuffled, withMatrixNodes);
      }
    }
  }
}

TEST_P(SceneFrame, QuaternionsAreTakenExactlyAsSetPoseTakesThem) {
  // Squared lengths on either side of 1 +- the tolerance, the odd node at
  // every place of a group of four and in the tail after the last group.
  std::vector<double> lengths;
  // Each edge is sqrt(1 ± tolerance) and is pushed twice, followed by two values stepping down and
  // two stepping up one ulp at a time. That makes 12 lengths, with the squared length landing on
  // both sides of each edge.
  for (const double edge : {std::sqrt(1.0 + Matrix::kQuaternionTolerance),
                            std::sqrt(1.0 - Matrix::kQuaternionTolerance)}) {
    double below = edge;
    double above = edge;
    for (int k = 0; k < 3; ++k) {
      lengths.push_back(below);
      lengths.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 2.0);
    }
  }
  // Nine roots: two groups of four plus one left over. With no parents there are no products, so
  // only the acceptance of quaternions is tested.
  const std::size_t count = 9;
  const std::vector<std::int32_t> parents(count, -1);
  ScenePtr scene(Scene::getScene(parents.data(), count));
  for (const double w : lengths) {
    for (std::size_t odd = 0; odd < count; ++odd) {
      Poses<double> poses = randomPoses<double>(count, 71);
      // With x, y and z at zero, w alone sets the quaternion's length.
      const double q[4] = {0.0, 0.0, 0.0, w};
      std::copy_n(q, 4, &poses.rotations[4 * odd]);
      Matrix probe;
      const double t[3] = {0, 0, 0};
      const double s[3] = {1, 1, 1};
      // The scene must accept or refuse exactly when setPose does on the same quaternion. The
      // float output is null, which a whole frame takes.
      EXPECT_EQ(xform::detail::scenePosesOn(GetParam(), *scene, poses.translations.data(),
                                            poses.rotations.data(), poses.scales.data(), nullptr, 0,
                                            true, nullptr),
                probe.setPose(t, q, s))
          << "w " << w << " at node " << odd;
    }
  }
}

TEST_P(SceneFrame, OverflowingWorldsHaveTheOneMatrixOperationsBits) {
  // Scales up to 2^1000 and translations up to 10^300 nest into worlds
  // whose entries overflow to inf, and whose products then meet inf x 0:
  // NaN, which the k = 3 term of every product must carry down.
  const std::size_t count = 200;
  for (const bool shuffled : {false, true}) {
    const Forest forest = randomForest(count, 7, shuffled);
    Poses<double> poses = randomPoses<double>(count, 8);
    std::mt19937 random(9);
    for (std::size_t i = 0; i < count; ++i) {
      for (int c = 0; c < 3; ++c) {
        // Multiplies by 2 to a power from 0 to 999, which keeps each scale finite in double while
        // the products of nested worlds overflow.
        poses.scales[3 * i + static_cast<std::size_t>(c)] *=
            std::ldexp(1.0, static_cast<int>(random() % 1000));
        poses.translations[3 * i + static_cast<std::size_t>(c)] *=
            (random() % 4 == 0) ? 1e300 : 1.0;
      }
    }
    const Expected<double> expected = oneAtATime(GetParam(), forest, poses, {}, {});
    bool sawNaN = false;
    for (const float value : expected.floats) {
      sawNaN = sawNaN || std::isnan(value);
    }
    // Without a NaN in the reference, the test would not check that NaN is carried through the
    // products.
    ASSERT_TRUE(sawNaN);
    ScenePtr scene(Scene::getScene(forest.parents.data(), count));
    std::vector<float> floats(16 * count, kSentinel);
    ASSERT_TRUE(xform::detail::scenePosesOn(GetParam(), *scene, poses.translations.data(),
                                            poses.rotations.data(), poses.scales.data(), nullptr, 0,
                                            true, floats.data()));
    expectScene(*scene, floats, expected);
  }
}

// After a whole frame, 12 random nodes get new rotations and translations, and node changed[0] is
// listed a second time. Random picks can repeat or sit below one another. Scales stay as they
// were. A changed-node frame must then write floats exactly for the nodes below a listed one. Its
// worlds must equal a whole frame's on the moved poses.
TEST_P(SceneFrame, ChangedNodesRecomputeTheirSubtreesOnly) {
  const Path path = GetParam();
  const std::size_t count = 500;
  for (const bool shuffled : {false, true}) {
    const Forest forest = randomForest(count, 21, shuffled);
    Poses<float> poses = randomPoses<float>(count, 22);
    ScenePtr scene(Scene::getScene(forest.parents.data(), count));
    std::vector<float> floats(16 * count, kSentinel);
    ASSERT_TRUE(xform::detail::scenePosesOn(path, *scene, poses.translations.data(),
                                            poses.rotations.data(), poses.scales.data(), nullptr, 0,
                                            true, floats.data()));
    // Move some nodes, list them (one twice, one below another listed one,
    // leaves and inner nodes alike) and mark what lies below them.
    std::mt19937 random(23);
    const Poses<float> moved = randomPoses<float>(count, 24);
    std::vector<std::int32_t> changed;
    // Twelve random picks plus the repeated first one.
    changed.reserve(13);
    for (int k = 0; k < 12; ++k) {
      changed.push_back(static_cast<std::int32_t>(random() % count));
    }
    changed.push_back(changed[0]);
    for (const std::int32_t node : changed) {
      const auto i = static_cast<std::size_t>(node);
      std::copy_n(&moved.rotations[4 * i], 4, &poses.rotations[4 * i]);
      std::copy_n(&moved.translations[3 * i], 3, &poses.translations[3 * i]);
    }
    std::vector<bool> below(count, false);
    // forest.order puts each parent before its children, so a parent's flag is set before its
    // child reads it.
    for (const std::int32_t node : forest.order) {
      const auto i = static_cast<std::size_t>(node);
      const std::int32_t parent = forest.parents[i];
      // A node is affected when it is listed itself or its parent is affected.
      below[i] = std::find(changed.begin(), changed.end(), node) != changed.end() ||
                 (parent >= 0 && below[static_cast<std::size_t>(parent)]);
    }
    std::vector<float> changedFloats(16 * count, kSentinel);
    ASSERT_TRUE(xform::detail::scenePosesOn(
        path, *scene, poses.translations.data(), poses.rotations.data(), poses.scales.data(),
        changed.data(), changed.size(), false, changedFloats.data()));
    // Floats written exactly for the nodes below a listed one; with the rest
    // taken from the frame before, every node's worlds and floats are those
    // of a whole frame on the moved poses.
    const Expected<float> expected = oneAtATime(path, forest, poses, {}, {});
    std::vector<float> merged(16 * count);
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t k = 0; k < 16; ++k) {
        const std::size_t at = 16 * i + k;
        // Every float of an affected node must differ from the sentinel, and every float of an
        // unaffected node must still equal it.
        ASSERT_EQ(changedFloats[at] != kSentinel, below[i]) << "node " << i;
        merged[at] = below[i] ? changedFloats[at] : floats[at];
      }
    }
    expectScene(*scene, merged, expected);
    // An empty list computes nothing, even with null arrays.
    const Snapshot before = snapshot(*scene, changedFloats);
    // The cast names the float form, because a bare nullptr carries no element type. With a count
    // of 0, the arrays are not read.
    ASSERT_TRUE(xform::detail::scenePosesOn(path, *scene, static_cast<const float*>(nullptr),
                                            nullptr, nullptr, nullptr, 0, false,
                                            changedFloats.data()));
    EXPECT_TRUE(sameSnapshot(before, snapshot(*scene, changedFloats)));
  }
}

// The joints come in no order and node 5 is listed twice. Each inverse bind gets a last-row w of 1
// + k * 2^-20, and one gets an infinite entry. getSkin accepts these binds, while setLocalMatrices
// refuses such rows. The reference is productsOn(world, bind) followed by floatsOn, compared byte
// for byte with jointMatricesOn.
TEST_P(SceneFrame, JointMatricesHaveSetProductsBits) {
  const Path path = GetParam();
  const std::size_t count = 40;
  const Forest forest = randomForest(count, 31);
  const Poses<float> poses = randomPoses<float>(count, 32);
  ScenePtr scene(Scene::getScene(forest.parents.data(), count));
  ASSERT_TRUE(xform::detail::scenePosesOn(path, *scene, poses.translations.data(),
                                          poses.rotations.data(), poses.scales.data(), nullptr, 0,
                                          true, nullptr));
  // Joints in any order, one listed twice; inverse binds with a last row
  // that is not 0 0 0 1 and an infinite entry.
  const std::vector<std::int32_t> joints = {5, 0, 39, 17, 5, 22};
  std::vector<float> inverseBinds;
  for (std::size_t k = 0; k < joints.size(); ++k) {
    std::vector<float> values = localMatrixFloats(100 + static_cast<std::uint32_t>(k));
    // For k = 0 this stays exactly 1, so only the later binds leave 0 0 0 1.
    values[15] = 1.0F + 0x1p-20F * static_cast<float>(k);
    inverseBinds.insert(inverseBinds.end(), values.begin(), values.end());
  }
  // Entry 7 of bind 3: in column-major order, row 3 of column 1, which is in the last row.
  inverseBinds[16 * 3 + 7] = std::numeric_limits<float>::infinity();
  SkinPtr skin(Skin::getSkin(joints.data(), joints.size(), inverseBinds.data()));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->getCount(), joints.size());
  std::vector<float> got(16 * joints.size(), kSentinel);
  ASSERT_TRUE(xform::detail::jointMatricesOn(path, *scene, skin.get(), got.data()));

  std::vector<Matrix> worlds(joints.size());
  std::vector<Matrix> binds(joints.size());
  std::vector<Matrix> products(joints.size());
  std::vector<Matrix*> left;
  std::vector<Matrix*> right;
  std::vector<Matrix*> out;
  for (std::size_t k = 0; k < joints.size(); ++k) {
    ASSERT_TRUE(scene->copyWorld(static_cast<std::size_t>(joints[k]), &worlds[k]));
    Matrix* bind = &binds[k];
    ASSERT_TRUE(Matrix::setFromColumnMajor(&bind, 1, &inverseBinds[16 * k]));
    left.push_back(&worlds[k]);
    right.push_back(&binds[k]);
    out.push_back(&products[k]);
  }
  ASSERT_TRUE(
      xform::detail::productsOn(path, out.data(), joints.size(), left.data(), right.data()));
  std::vector<float> want(16 * joints.size());
  ASSERT_TRUE(xform::detail::floatsOn(path, out.data(), joints.size(), want.data()));
  EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
  // A joint that is not a node of the scene: refused, nothing written.
  const std::int32_t outside[1] = {static_cast<std::int32_t>(count)};
  // getSkin does not see the scene, so a joint index equal to count is accepted here. It is
  // refused only when the joint matrices are read.
  SkinPtr stranger(Skin::getSkin(outside, 1, inverseBinds.data()));
  ASSERT_NE(stranger, nullptr);
  std::vector<float> untouched(16, kSentinel);
  EXPECT_FALSE(xform::detail::jointMatricesOn(path, *scene, stranger.get(), untouched.data()));
  EXPECT_EQ(untouched, std::vector<float>(16, kSentinel));
}

TEST(Scene, WorldsBeforeAnyFrameAreTheIdentity) {
  // A chain: node 0 is the root, node 1 its child, node 2 node 1's child.
  const std::int32_t parents[3] = {-1, 0, 1};
  ScenePtr scene(Scene::getScene(parents, 3));
  std::unique_ptr<Matrix> identity(Matrix::getIdentity());
  for (std::size_t i = 0; i < 3; ++i) {
    std::unique_ptr<Matrix> world(scene->getWorld(i));
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(sameBits(world->getPosition(r, c), identity->getPosition(r, c)));
      }
    }
  }
  // A changed-node frame under a node no frame has computed takes the
  // identity as the world above it: node 2's world is then its local.
  const float t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Node 2 has rotation (0, 0.6, 0, 0.8), translation (7, 8, 9) and scale (2, 3, 4). The other
  // nodes have identity rotations.
  const float q[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.6F, 0, 0.8F};
  const float s[9] = {1, 1, 1, 1, 1, 1, 2, 3, 4};
  const std::int32_t changed[1] = {2};
  // Only node 2 is listed, so its parent's world is still the identity set at construction.
  ASSERT_TRUE(scene->setPoses(t, q, s, changed, 1, nullptr));
  Matrix local;
  const double tt[3] = {7, 8, 9};
  // Written with float literals so the doubles equal the floats the scene widens.
  const double qq[4] = {0, 0.6F, 0, 0.8F};
  const double ss[3] = {2, 3, 4};
  ASSERT_TRUE(local.setPose(tt, qq, ss));
  // The expected world is formed as identity times local, not as a copy of the local, so the bits
  // match the product the scene takes.
  std::unique_ptr<Matrix> want(identity->multiplyMatrix(&local));
  std::unique_ptr<Matrix> got(scene->getWorld(2));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(sameBits(got->getPosition(r, c), want->getPosition(r, c)));
    }
  }
  // Index 3 is past the three nodes, so getWorld returns null.
  EXPECT_EQ(scene->getWorld(3), nullptr);
  // A refused copy leaves its target as it was, bit for bit.
  const std::unique_ptr<Matrix> kept(got->getCopy());
  EXPECT_FALSE(scene->copyWorld(3, got.get()));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(sameBits(got->getPosition(r, c), kept->getPosition(r, c)));
    }
  }
  // A null target is refused even for an existing node.
  EXPECT_FALSE(scene->copyWorld(0, nullptr));
}

TEST(Scene, MatrixNodesTakeTheirLocalAndReadNoPose) {
  // A matrix root and a matrix child whose pose entries are NaN: taken,
  // never read.
  const std::int32_t parents[3] = {-1, 0, 1};
  // A chain in which nodes 0 and 1 will become matrix nodes while node 2 keeps a finite pose.
  ScenePtr scene(Scene::getScene(parents, 3));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double t[9] = {nan, nan, nan, nan, nan, nan, 1, 2, 3};
  const double q[12] = {nan, nan, nan, nan, nan, nan, nan, nan, 0, 0, 0, 1};
  const double s[9] = {nan, nan, nan, nan, nan, nan, 1, 1, 1};
  std::vector<float> locals = localMatrixFloats(41);
  const std::vector<float> second = localMatrixFloats(42);
  locals.insert(locals.end(), second.begin(), second.end());
  const std::int32_t nodes[2] = {0, 1};
  // Refused because nodes 0 and 1 are still pose nodes, and their NaN poses are read.
  EXPECT_FALSE(scene->setPoses(t, q, s, nullptr));
  ASSERT_TRUE(scene->setLocalMatrices(nodes, 2, locals.data()));
  std::vector<float> floats(48, kSentinel);
  // The same NaN arrays are now accepted, so the pose entries of the matrix nodes are not read.
  ASSERT_TRUE(scene->setPoses(t, q, s, floats.data()));
  // The root's floats are its matrix's, converted there and back exactly.
  for (std::size_t k = 0; k < 16; ++k) {
    // The root's world is its local matrix, so its floats come back as the floats it was given,
    // since float to double and back is exact.
    EXPECT_TRUE(sameBits(floats[k], locals[k])) << k;
  }
  // A scene of matrix nodes only reads no pose array at all.
  const std::int32_t single[1] = {-1};
  ScenePtr matrixOnly(Scene::getScene(single, 1));
  ASSERT_TRUE(matrixOnly->setLocalMatrices(nodes, 1, locals.data()));
  // One matrix node and no pose node: null pose arrays are accepted.
  EXPECT_TRUE(
      matrixOnly->setPoses(static_cast<const float*>(nullptr), nullptr, nullptr, floats.data()));
}

TEST(Scene, EveryRefusalLeavesWorldsAndFloatsUntouched) {
  const std::size_t count = 70;
  const Forest forest = randomForest(count, 51);
  const Poses<double> good = randomPoses<double>(count, 52);
  // A good first frame gives the worlds and floats that each refusal must leave in place.
  ScenePtr scene(Scene::getScene(forest.parents.data(), count));
  std::vector<float> floats(16 * count, kSentinel);
  ASSERT_TRUE(scene->setPoses(good.translations.data(), good.rotations.data(), good.scales.data(),
                              floats.data()));
  // A half turn whose rotation entry rounds to just above 1, so that the
  // largest finite scale overflows it.
  constexpr double kHalf = 0x1.6a09e667f3bccp-1;
  constexpr double kLargest = std::numeric_limits<double>::max();
  Poses<double> overflowing = good;
  const double halfTurn[4] = {kHalf, kHalf, 0.0, 0.0};
  // Node 9 gets the half turn and the largest finite x scale. The probe shows that setPose refuses
  // this pose, so the scene must refuse it too.
  std::copy_n(halfTurn, 4, &overflowing.rotations[std::size_t{4} * 9]);
  overflowing.scales[std::size_t{3} * 9] = kLargest;
  Matrix probe;
  const double t[3] = {0, 0, 0};
  const double s[3] = {kLargest, 1, 1};
  ASSERT_FALSE(probe.setPose(t, halfTurn, s));

  struct Case {
    const char* reason;
    Poses<double> poses;
    bool nullTranslations;
  };
  std::vector<Case> cases;
  // Copies the good poses and replaces one entry of the named array, so each case breaks a single
  // value.
  auto withValue = [&good](std::vector<double> Poses<double>::*member, std::size_t at,
                           double value) {
    Poses<double> poses = good;
    (poses.*member)[at] = value;
    return poses;
  };
  Poses<double> zeroQuaternion = good;
  // Node 69 is the last node, so the refusal must come before any earlier node's world or floats
  // are written.
  std::fill_n(&zeroQuaternion.rotations[std::size_t{4} * 69], 4, 0.0);
  cases.push_back({"zero quaternion", zeroQuaternion, false});
  // Node 3's w becomes 1.5, which makes the quaternion too long.
  cases.push_back({"quaternion too long",
                   withValue(&Poses<double>::rotations, std::size_t{4} * 3 + 3, 1.5), false});
  cases.push_back(
      {"NaN rotation", withValue(&Poses<double>::rotations, std::size_t{4} * 40, NAN), false});
  // Node 64's z translation, just past the first 64 nodes.
  cases.push_back({"NaN translation",
                   withValue(&Poses<double>::translations, std::size_t{3} * 64 + 2, NAN), false});
  // Index 5 is node 1's z translation; index 3 of the scales below is node 1's x scale.
  cases.push_back(
      {"infinite translation", withValue(&Poses<double>::translations, 5, kInf), false});
  cases.push_back(
      {"infinite scale", withValue(&Poses<double>::scales, std::size_t{3} * 1, -kInf), false});
  cases.push_back({"entry beyond the double range", overflowing, false});
  cases.push_back({"null array", good, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Each case is run as a whole frame and as a changed-node frame listing every node, on each
    // runnable path, so both kinds read the broken entry.
    for (const bool whole : {true, false}) {
      for (const Path path : runnablePaths()) {
        const Snapshot before = snapshot(*scene, floats);
        std::vector<std::int32_t> all(count);
        for (std::size_t i = 0; i < count; ++i) {
          all[i] = static_cast<std::int32_t>(i);
        }
        EXPECT_FALSE(xform::detail::scenePosesOn(
            path, *scene, c.nullTranslations ? nullptr : c.poses.translations.data(),
            c.poses.rotations.data(), c.poses.scales.data(), all.data(), all.size(), whole,
            floats.data()));
        EXPECT_TRUE(sameSnapshot(before, snapshot(*scene, floats)));
      }
    }
  }
  // The changed-node frame's own reasons, with poses that are all taken.
  const Snapshot before = snapshot(*scene, floats);
  // Node 3 is valid but 70 is past the end. The list is refused whole, so node 3 is not computed
  // either.
  const std::int32_t outside[2] = {3, static_cast<std::int32_t>(count)};
  const std::int32_t negative[1] = {-1};
  EXPECT_FALSE(scene->setPoses(good.translations.data(), good.rotations.data(), good.scales.data(),
                               outside, 2, floats.data()));
  EXPECT_FALSE(scene->setPoses(good.translations.data(), good.rotations.data(), good.scales.data(),
                               negative, 1, floats.data()));
  // A null list with a count of 1 is refused; with a count of 0, a changed-node frame computes
  // nothing.
  EXPECT_FALSE(scene->setPoses(good.translations.data(), good.rotations.data(), good.scales.data(),
                               nullptr, 1, floats.data()));
  EXPECT_TRUE(sameSnapshot(before, snapshot(*scene, floats)));
}

// In each case the first matrix is good and the second is broken. Both the double and the float
// forms must refuse the whole call. The -0 case shows that a last-row entry must be +0, not merely
// equal to 0. The case with entry 3 uses the smallest positive float, which converts from double
// exactly.
TEST(Scene, LocalMatricesAreRefusedWholeForEachReason) {
  const std::int32_t parents[2] = {-1, 0};
  ScenePtr scene(Scene::getScene(parents, 2));
  const std::vector<float> good = localMatrixFloats(61);
  struct Case {
    const char* reason;
    int entry;  // column-major index changed in the second matrix, or -1
    double value;
    std::int32_t node;
  };
  const Case cases[] = {
      {"NaN entry", 5, NAN, 1},           {"infinite offset", 12, kInf, 1},
      {"last row 0 0 0 2", 15, 2.0, 1},   {"last row with -0", 7, -0.0, 1},
      {"last row not 0", 3, 0x1p-149, 1}, {"node outside the scene", -1, 0.0, 2},
      {"negative node", -1, 0.0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The good matrix twice in double, with the case's change applied to the second copy only.
    std::vector<double> values(good.begin(), good.end());
    values.insert(values.end(), good.begin(), good.end());
    if (c.entry >= 0) {
      values[16 + static_cast<std::size_t>(c.entry)] = c.value;
    }
    std::vector<float> floatValues(values.begin(), values.end());
    const std::int32_t nodes[2] = {0, c.node};
    EXPECT_FALSE(scene->setLocalMatrices(nodes, 2, values.data()));
    EXPECT_FALSE(scene->setLocalMatrices(nodes, 2, floatValues.data()));
  }
  // Nothing was taken: both nodes are still pose nodes, which read their
  // poses (a NaN one is refused).
  const float t[6] = {0, 0, 0, NAN, 0, 0};
  const float q[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  const float s[6] = {1, 1, 1, 1, 1, 1};
  // The NaN translation belongs to node 1 and is read only if node 1 is still a pose node, so this
  // refusal shows node 1 took no matrix.
  EXPECT_FALSE(scene->setPoses(t, q, s, nullptr));
  const std::int32_t nodes[1] = {0};
  EXPECT_FALSE(scene->setLocalMatrices(nullptr, 1, good.data()));
  EXPECT_FALSE(scene->setLocalMatrices(nodes, 1, static_cast<const float*>(nullptr)));
  // A count of 0 reads neither array and is accepted.
  EXPECT_TRUE(scene->setLocalMatrices(nullptr, 0, static_cast<const float*>(nullptr)));
}

TEST(Scene, HierarchiesThatAreNoForestAreRefused) {
  struct Case {
    const char* reason;
    std::vector<std::int32_t> parents;
  };
  // In the last case, nodes 2 and 3 are each other's parent next to a valid two-node tree.
  const Case refused[] = {
      {"parent past the end", {-1, 2}},
      {"parent below -1", {-1, -2}},
      {"own parent", {-1, 1}},
      {"two-node cycle", {1, 0}},
      {"cycle beside a tree", {-1, 0, 3, 2}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Scene::getScene(c.parents.data(), c.parents.size()), nullptr);
  }
  EXPECT_EQ(Scene::getScene(nullptr, 1), nullptr);
  // Counts refused before any entry is read: indices past int32_t, and where
  // size_t has 32 bits, a block whose size would wrap round (20 million
  // nodes, 32 million joints).
  const std::int32_t oneParent[1] = {-1};
  const std::size_t offsetsOfOne[2] = {0, 0};
  const std::int32_t oneJoint[1] = {0};
  const float oneBind[16] = {};
  // 2^31 is past the largest int32_t index.
  std::vector<std::size_t> tooMany = {std::size_t{1} << 31U};
  if (sizeof(std::size_t) == 4) {
    tooMany = {20'000'000, std::size_t{1} << 31U};
  }
  for (const std::size_t count : tooMany) {
    EXPECT_EQ(Scene::getScene(oneParent, count), nullptr) << count;
    EXPECT_EQ(Scene::getSceneFromChildren(offsetsOfOne, nullptr, count), nullptr) << count;
  }
  if (sizeof(std::size_t) == 4) {
    EXPECT_EQ(Skin::getSkin(oneJoint, 33'000'000, oneBind), nullptr);
  }
  EXPECT_EQ(Skin::getSkin(oneJoint, std::size_t{1} << 31U, oneBind), nullptr);
  // An empty scene is built from null with a count of 0, and a whole frame on it accepts null
  // arrays.
  ScenePtr empty(Scene::getScene(nullptr, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getCount(), 0U);
  EXPECT_TRUE(empty->setPoses(static_cast<const float*>(nullptr), nullptr, nullptr, nullptr));

  struct ChildrenCase {
    const char* reason;
    std::vector<std::size_t> offsets;
    std::vector<std::int32_t> children;
  };
  // Each row is a three-node scene: offsets[i] up to offsets[i + 1] give node i's children. In the
  // decreasing case, node 1's range would run from 1 down to 0.
  const ChildrenCase refusedChildren[] = {
      {"child of two nodes", {0, 1, 2, 2}, {2, 2}},
      {"child twice of one node", {0, 2, 2, 2}, {1, 1}},
      {"own child", {0, 1, 1, 1}, {0}},
      {"child past the end", {0, 1, 1, 1}, {3}},
      {"negative child", {0, 1, 1, 1}, {-1}},
      {"offsets decrease", {0, 1, 0, 1}, {1}},
      {"cycle", {0, 1, 2, 2}, {1, 0}},
  };
  for (const ChildrenCase& c : refusedChildren) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Scene::getSceneFromChildren(c.offsets.data(), c.children.data(), 3), nullptr);
  }
  // Equal offsets mean no children, even when they do not start at 0, so the null children array
  // is not read.
  const std::size_t noChildren[3] = {4, 4, 4};
  ScenePtr twoRoots(Scene::getSceneFromChildren(noChildren, nullptr, 2));
  ASSERT_NE(twoRoots, nullptr);
  EXPECT_EQ(Scene::getSceneFromChildren(nullptr, nullptr, 2), nullptr);
  const std::size_t oneChild[3] = {0, 1, 1};
  // Offsets {0, 1, 1} claim one child for node 0, so a null children array is refused.
  EXPECT_EQ(Scene::getSceneFromChildren(oneChild, nullptr, 2), nullptr);

  const float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::int32_t negativeJoint[1] = {-1};
  // A negative joint is refused by getSkin itself, unlike an index past a scene's nodes, which
  // only fails when the scene is used.
  EXPECT_EQ(Skin::getSkin(negativeJoint, 1, inverseBind), nullptr);
  EXPECT_EQ(Skin::getSkin(nullptr, 1, inverseBind), nullptr);
  const std::int32_t joint[1] = {0};
  EXPECT_EQ(Skin::getSkin(joint, 1, nullptr), nullptr);
  SkinPtr emptySkin(Skin::getSkin(nullptr, 0, nullptr));
  ASSERT_NE(emptySkin, nullptr);
  // An empty skin has no joints, so nothing is written and null output is accepted. A null skin is
  // refused.
  EXPECT_TRUE(twoRoots->copyJointMatrices(emptySkin.get(), nullptr));
  EXPECT_FALSE(twoRoots->copyJointMatrices(nullptr, nullptr));
}

TEST(Scene, DeepChainsAreBuiltWithoutRecursion) {
  // A chain 200,000 nodes deep listed leaf first: as parents and as
  // children lists.
  const std::size_t count = 200000;
  std::vector<std::int32_t> parents(count);
  std::vector<std::size_t> offsets(count + 1);
  std::vector<std::int32_t> children;
  for (std::size_t i = 0; i < count; ++i) {
    // Node i's parent is i + 1 and the last node is the root. Each parent therefore comes after
    // its children in the file, and a scene built from parents must reorder the chain.
    parents[i] = i + 1 < count ? static_cast<std::int32_t>(i + 1) : -1;
    offsets[i] = children.size();
    if (i > 0) {
      // In the children form, node i's only child is i - 1.
      children.push_back(static_cast<std::int32_t>(i - 1));
    }
  }
  offsets[count] = children.size();
  ScenePtr fromParents(Scene::getScene(parents.data(), count));
  ScenePtr fromChildren(Scene::getSceneFromChildren(offsets.data(), children.data(), count));
  ASSERT_NE(fromParents, nullptr);
  ASSERT_NE(fromChildren, nullptr);
  // Each node moves by 1 in x: the leaf, node 0, ends up 200,000 away.
  std::vector<float> t(3 * count, 0.0F);
  std::vector<float> q(4 * count, 0.0F);
  std::vector<float> s(3 * count, 1.0F);
  // Identity rotation, unit scale and a step of 1 in x at each node, so the worlds are pure
  // translations that add up exactly.
  for (std::size_t i = 0; i < count; ++i) {
    t[3 * i] = 1.0F;
    q[4 * i + 3] = 1.0F;
  }
  for (Scene* scene : {fromParents.get(), fromChildren.get()}) {
    ASSERT_TRUE(scene->setPoses(t.data(), q.data(), s.data(), nullptr));
    std::unique_ptr<Matrix> leaf(scene->getWorld(0));
    // Row 0, column 3 is the x translation. The leaf sits below all 200,000 steps, and that
    // integer is exact in double.
    EXPECT_EQ(leaf->getPosition(0, 3), static_cast<double>(count));
  }
}

}  // namespace
