// The operations that write into a matrix the caller already has: each must
// give the very bits of the operation that returns a new matrix, whatever
// its arguments alias, and leave the target exactly as it was when it
// refuses.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/stackMatrix.h"

namespace {

using namespace testing_support;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

double nanWithPayload(std::uint64_t payload, bool negative = false) {
  return fromBits((negative ? 0xfff8000000000000 : 0x7ff8000000000000) | payload);
}

// A signalling NaN: any arithmetic would quiet it, so only an untouched
// entry keeps it.
const double kSignallingNaN = fromBits(0x7ff0000000000123);

// Entry (r, c) bit for bit, read through the row table.
void snapshot(Matrix& m, std::uint64_t (&bits)[16]) {
  for (std::size_t r = 0; r < 4; ++r) {
    std::memcpy(&bits[r * 4], m.getContent()[r], sizeof(double) * 4);
  }
}

// A target filled with values no operation produces (a signalling NaN, NaNs
// with payloads, -0, a subnormal), so a refusal that writes anything shows.
MatrixPtr sentinel() {
  const double nan1 = nanWithPayload(0x5a5a5, true);
  const double nan2 = nanWithPayload(0x1234);
  const double snan = kSignallingNaN;
  return makeMatrix({{snan, -0.0, nan1, kTiny},
                     {nan2, snan, -kTiny, -0.0},
                     {-0.0, nan1, snan, nan2},
                     {kTiny, -0.0, nan2, snan}});
}

// Whether the call refused, and left the target's storage (its row table,
// its rows and every bit in them) exactly as it was.
template <typename Call>
::testing::AssertionResult refusesUnchanged(Matrix& target, Call call) {
  std::uint64_t before[16];
  snapshot(target, before);
  double** table = target.getContent();
  double* rows[4] = {table[0], table[1], table[2], table[3]};
  if (call()) {
    return ::testing::AssertionFailure() << "returned true";
  }
  std::uint64_t after[16];
  snapshot(target, after);
  if (target.getContent() != table || std::memcmp(rows, table, sizeof rows) != 0 ||
      std::memcmp(before, after, sizeof before) != 0) {
    return ::testing::AssertionFailure() << "changed the target";
  }
  return ::testing::AssertionSuccess();
}

// --- setProduct -----------------------------------------------------------

const double kNaNA = nanWithPayload(0xa);
const double kNaNB = nanWithPayload(0xb, true);

const Table kZerosLeft = {
    {-0.0, 0.0, -0.0, 1}, {-0.0, -0.0, -0.0, -0.0}, {2, -0.0, 0, -3}, {0, 0, 0, -0.0}};
const Table kZerosRight = {
    {-0.0, -0.0, 1, 0}, {0, -0.0, -0.0, -2}, {-0.0, 5, 0, -0.0}, {-0.0, -0.0, -0.0, -0.0}};
const Table kSubnormalsLeft = {
    {kTiny, 1e-310, -kTiny, 0.5}, {1e-300, 1e-20, -3, kTiny}, {0, 0, 1, 0}, {kTiny, 0, 0, 1}};
const Table kSubnormalsRight = {
    {1e-10, kTiny, 0.5, -0.5}, {1e-300, -1e-300, 0, 1}, {kTiny, 2, 3, 4}, {1, 1, 1, -kTiny}};
const Table kInfinitiesLeft = {{kInf, 0, 0, 0}, {0, 1, 0, 0}, {-kInf, kInf, 1, 0}, {0, 0, 0, 1}};
const Table kInfinitiesRight = {{1, 0, 0, 0}, {0, -kInf, 0, 0}, {0, 0, 1, 0}, {kMax, kMax, 0, 1}};
// NaNs with different payloads meet in one product term, where the order of
// the operands decides which comes out.
const Table kNaNsLeft = {{kNaNA, 1, 0, 0}, {0, kNaNA, 2, kNaNB}, {0, 0, 1, 0}, {kNaNB, 0, -0.0, 1}};
const Table kNaNsRight = {
    {kNaNB, 0, 0, 3}, {0, 1, kNaNB, 0}, {kNaNA, 0, 1, 0}, {0, kNaNA, 0, kNaNB}};

struct ProductCase {
  const char* name;
  const Table* left;
  const Table* right;
};

void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.name; }

const ProductCase kProductCases[] = {
    {"DemoTables", &kTableA, &kTableB},
    {"InexactTerms", &kInexactLeft, &kInexactRight},
    {"SignedZeros", &kZerosLeft, &kZerosRight},
    {"Subnormals", &kSubnormalsLeft, &kSubnormalsRight},
    {"Infinities", &kInfinitiesLeft, &kInfinitiesRight},
    {"NaNsWithPayloads", &kNaNsLeft, &kNaNsRight},
};

// Which operands are the target itself.
enum class Alias { none, left, right, both };

class SetProduct : public ::testing::TestWithParam<std::tuple<ProductCase, Alias>> {};

TEST_P(SetProduct, GivesTheBitsOfMultiplyMatrixWhateverAliasesTheTarget) {
  const ProductCase& c = std::get<0>(GetParam());
  const Alias alias = std::get<1>(GetParam());
  MatrixPtr left = makeMatrix(*c.left);
  MatrixPtr right = makeMatrix(alias == Alias::both ? *c.left : *c.right);
  MatrixPtr expected(left->multiplyMatrix(right.get()));

  MatrixPtr target = sentinel();
  if (alias == Alias::left || alias == Alias::both) {
    target = makeMatrix(*c.left);
  } else if (alias == Alias::right) {
    target = makeMatrix(*c.right);
  }
  double** table = target->getContent();
  double* rows[4] = {table[0], table[1], table[2], table[3]};
  const Matrix* l = alias == Alias::left || alias == Alias::both ? target.get() : left.get();
  const Matrix* r = alias == Alias::right || alias == Alias::both ? target.get() : right.get();
  ASSERT_TRUE(target->setProduct(l, r));
  EXPECT_TRUE(sameEntries(*target, *expected));
  // The storage is the target's own, written over.
  EXPECT_EQ(target->getContent(), table);
  EXPECT_EQ(std::memcmp(rows, table, sizeof rows), 0);
}

std::string productCaseName(const ::testing::TestParamInfo<SetProduct::ParamType>& info) {
  static const char* const kAliases[] = {"Separate", "LeftIsTarget", "RightIsTarget",
                                         "BothAreTarget"};
  return std::string(std::get<0>(info.param).name) +
         kAliases[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, SetProduct,
                         ::testing::Combine(::testing::ValuesIn(kProductCases),
                                            ::testing::Values(Alias::none, Alias::left,
                                                              Alias::right, Alias::both)),
                         productCaseName);

// Every path the processor has against the plain one: the same bits, a
// NaN's sign and payload aside.
TEST(ProductPaths, EveryPathGivesThePlainEntries) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::pair<MatrixPtr, MatrixPtr>> pairs;
  for (const ProductCase& c : kProductCases) {
    pairs.emplace_back(makeMatrix(*c.left), makeMatrix(*c.right));
  }
  for (int i = 0; i < 200; ++i) {
    Table left;
    Table right;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        left[r][c] = i % 4 == 0 ? std::ldexp(unit(random), 1000 - i * 10) : unit(random);
        right[r][c] = i % 3 == 0 ? (unit(random) < 0 ? -0.0 : 0.0) : unit(random);
      }
    }
    pairs.emplace_back(makeMatrix(left), makeMatrix(right));
  }
  for (const xform::detail::Path path : runnablePaths()) {
    for (const auto& pair : pairs) {
      Table plain;
      Table wide;
      xform::detail::productOn(xform::detail::Path::plain, *pair.first, *pair.second, plain);
      xform::detail::productOn(path, *pair.first, *pair.second, wide);
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          ASSERT_TRUE(sameBitsOrBothNaN(wide[r][c], plain[r][c]))
              << xform::detail::nameOf(path) << " entry (" << r << ", " << c << ")";
        }
      }
    }
  }
}

TEST(SetProductRefusal, ANullOperandLeavesTheTargetUnchanged) {
  MatrixPtr target = sentinel();
  MatrixPtr a = makeMatrix(kTableA);
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setProduct(nullptr, a.get()); }));
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setProduct(a.get(), nullptr); }));
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setProduct(nullptr, nullptr); }));
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setProduct(target.get(), nullptr); }));
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setProduct(nullptr, target.get()); }));
}

TEST(SetProductChain, AWorldMatrixUpdatedFromItselfMatchesTheAllocatingChain) {
  // world = world x world, again and again: every step reads the entries the
  // step before wrote.
  MatrixPtr world = makeMatrix(kInexactLeft);
  MatrixPtr reference = makeMatrix(kInexactLeft);
  for (int step = 0; step < 6; ++step) {
    ASSERT_TRUE(world->setProduct(world.get(), world.get()));
    reference.reset(reference->multiplyMatrix(reference.get()));
    ASSERT_TRUE(sameEntries(*world, *reference)) << "step " << step;
  }
}

// --- setPose --------------------------------------------------------------

struct Pose {
  double translation[3];
  double radians;
  double axis[3];
  double scale[3];
};

// setPose on a sentinel target: the chain's bits where the chain is finite,
// else false and the target untouched. Returns whether it wrote.
::testing::AssertionResult poseMatchesChain(const Pose& p) {
  MatrixPtr target = sentinel();
  MatrixPtr chain = poseMatrix(p.translation, p.radians, p.axis, p.scale);
  if (!chain || !allFinite(*chain)) {
    return refusesUnchanged(
        *target, [&] { return target->setPose(p.translation, p.radians, p.axis, p.scale); });
  }
  if (!target->setPose(p.translation, p.radians, p.axis, p.scale)) {
    return ::testing::AssertionFailure() << "refused a pose whose chain is finite";
  }
  return sameEntries(*target, *chain);
}

std::string describe(const Pose& p) {
  std::ostringstream out;
  out.precision(17);
  out << "t (" << p.translation[0] << ", " << p.translation[1] << ", " << p.translation[2]
      << ") radians " << p.radians << " axis (" << p.axis[0] << ", " << p.axis[1] << ", "
      << p.axis[2] << ") scale (" << p.scale[0] << ", " << p.scale[1] << ", " << p.scale[2] << ")";
  return out.str();
}

// Every combination of values that are hard on signs and range: signed
// zeros, subnormals, values at the ends of the double range, exact angles.
TEST(SetPose, GivesTheBitsOfTheChainOnEveryEdgeCombination) {
  const double translations[] = {0.0, -0.0, 1.5, -kTiny, -1e300};
  const double angles[] = {0.0, -0.0, 0.5, -2.0, 3.141592653589793, 1e10};
  const double axes[][3] = {{1, 0, 0},  {0, -0.0, 1},      {-0.0, -2, -0.0},
                            {1, 2, -3}, {kTiny, 0, 0},     {1e300, -1e300, 1e-300},
                            {0, 0, -5}, {kMax, kMax, kMax}};
  const double scales[] = {1.0, 0.0, -0.0, -2.5, kTiny, 1e300, kMax, -kMax};
  int checked = 0;
  for (const double t : translations) {
    for (const double radians : angles) {
      for (const auto& axis : axes) {
        for (const double s0 : scales) {
          for (const double s1 : {1.0, -0.0, kMax}) {
            const Pose p = {{t, -t, 0.25},
                            radians,
                            {axis[0], axis[1], axis[2]},
                            {s0, s1, s0 == 0.0 ? -3.0 : -0.0}};
            ASSERT_TRUE(poseMatchesChain(p)) << describe(p);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(SetPose, GivesTheBitsOfTheChainOnRandomPoses) {
  std::mt19937_64 random(2022);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  std::uniform_int_distribution<int> kind(0, 9);
  // Mostly ordinary values, now and then a signed zero or any magnitude.
  const auto value = [&] {
    switch (kind(random)) {
      case 0:
        return unit(random) < 0 ? -0.0 : 0.0;
      case 1:
        return std::ldexp(unit(random), exponent(random));
      default:
        return 10.0 * unit(random);
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const Pose p = {{value(), value(), value()},
                    value(),
                    {value(), value(), value()},
                    {value(), value(), value()}};
    ASSERT_TRUE(poseMatchesChain(p)) << describe(p);
  }
}

struct PoseRefusal {
  const char* name;
  Pose pose;
};

void PrintTo(const PoseRefusal& c, std::ostream* out) { *out << c.name; }

class SetPoseRefusal : public ::testing::TestWithParam<PoseRefusal> {};

TEST_P(SetPoseRefusal, ReturnsFalseAndLeavesTheTargetUnchanged) {
  const Pose& p = GetParam().pose;
  MatrixPtr target = sentinel();
  EXPECT_TRUE(refusesUnchanged(
      *target, [&] { return target->setPose(p.translation, p.radians, p.axis, p.scale); }));
  MatrixPtr identity(Matrix::getIdentity());
  EXPECT_TRUE(refusesUnchanged(
      *identity, [&] { return identity->setPose(p.translation, p.radians, p.axis, p.scale); }));
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Poses, SetPoseRefusal,
    ::testing::Values(
        PoseRefusal{"ZeroAxis", {{1, 2, 3}, 0.5, {0, 0, 0}, {1, 1, 1}}},
        PoseRefusal{"NegativeZeroAxis", {{1, 2, 3}, 0.5, {-0.0, 0, -0.0}, {1, 1, 1}}},
        PoseRefusal{"NaNTranslation", {{1, kNaN, 3}, 0.5, {0, 0, 1}, {1, 1, 1}}},
        PoseRefusal{"InfiniteTranslation", {{-kInf, 2, 3}, 0.5, {0, 0, 1}, {1, 1, 1}}},
        PoseRefusal{"NaNAngle", {{1, 2, 3}, kNaN, {0, 0, 1}, {1, 1, 1}}},
        PoseRefusal{"InfiniteAngle", {{1, 2, 3}, kInf, {0, 0, 1}, {1, 1, 1}}},
        PoseRefusal{"NaNAxis", {{1, 2, 3}, 0.5, {0, kNaN, 1}, {1, 1, 1}}},
        PoseRefusal{"InfiniteAxis", {{1, 2, 3}, 0.5, {0, 0, -kInf}, {1, 1, 1}}},
        PoseRefusal{"NaNScale", {{1, 2, 3}, 0.5, {0, 0, 1}, {1, 1, kNaN}}},
        PoseRefusal{"InfiniteScale", {{1, 2, 3}, 0.5, {0, 0, 1}, {kInf, 1, 1}}},
        PoseRefusal{"InfiniteScaleOnAnUntouchedAxis", {{1, 2, 3}, 0.0, {0, 0, 1}, {1, 1, kInf}}}),
    [](const ::testing::TestParamInfo<PoseRefusal>& c) { return std::string(c.param.name); });

TEST(SetPose, AddsPlusZeroWhereTheChainDoes) {
  // Negative zero translation and a rotation whose block holds -0 entries:
  // the chain's sums start from +0.0, so every zero comes out +0.
  const double translation[3] = {-0.0, -0.0, -0.0};
  const double axis[3] = {0, 0, 1};
  const double scale[3] = {-0.0, 1, -1};
  MatrixPtr target = sentinel();
  ASSERT_TRUE(target->setPose(translation, 0.0, axis, scale));
  const Table expected = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
  EXPECT_TRUE(entriesAre(*target, expected));
}

// --- setNormalMatrix ------------------------------------------------------

struct NormalCase {
  const char* name;
  Table model;
};

void PrintTo(const NormalCase& c, std::ostream* out) { *out << c.name; }

class SetNormalMatrix : public ::testing::TestWithParam<std::tuple<NormalCase, bool>> {};

TEST_P(SetNormalMatrix, GivesTheBitsOfGetNormalMatrixOrRefusesUnchanged) {
  const NormalCase& c = std::get<0>(GetParam());
  const bool inPlace = std::get<1>(GetParam());
  MatrixPtr model = makeMatrix(c.model);
  MatrixPtr expected(model->getNormalMatrix());
  MatrixPtr separate = sentinel();
  Matrix& target = inPlace ? *model : *separate;
  if (!expected) {
    EXPECT_TRUE(refusesUnchanged(target, [&] { return target.setNormalMatrix(model.get()); }));
    return;
  }
  ASSERT_TRUE(target.setNormalMatrix(model.get()));
  EXPECT_TRUE(sameEntries(target, *expected));
}

INSTANTIATE_TEST_SUITE_P(
    Models, SetNormalMatrix,
    ::testing::Combine(
        ::testing::Values(
            NormalCase{"Demo", {{4, 0, 8, 1}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}}},
            NormalCase{"Mirrored", {{-2, 0, 0, 1}, {0, 3, 0, 2}, {0, 0, 0.5, 3}, {0, 0, 0, 1}}},
            NormalCase{"Sheared", {{1, 0.5, 0, 0}, {0, 1, 0.25, 0}, {0.1, 0, 1, 0}, {0, 0, 0, 1}}},
            NormalCase{"SignedZeros",
                       {{-0.0, 1, 0, -0.0}, {1, -0.0, 0, 0}, {0, -0.0, 2, 0}, {-0.0, 0, 0, 1}}},
            NormalCase{"NeedsScaling",
                       {{1e-250, 0, 0, 0}, {0, 1e250, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            NormalCase{"Singular", {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            NormalCase{"InverseOverflows",
                       {{1e-300, 0, 0, 0}, {0, 1e-300, 0, 0}, {0, 0, 1e300, 0}, {0, 0, 0, 1}}},
            NormalCase{"Infinite", {{1, 0, 0, 0}, {0, kInf, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            NormalCase{"NaN", {{1, 0, 0, 0}, {0, 1, kNaN, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            NormalCase{"NaNOutsideTheBlock",
                       {{2, 0, 0, kNaN}, {0, 1, 0, 0}, {0, 0, 1, 0}, {kNaN, 0, 0, 1}}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<SetNormalMatrix::ParamType>& c) {
      return std::string(std::get<0>(c.param).name) +
             (std::get<1>(c.param) ? "InPlace" : "Separate");
    });

TEST(SetNormalMatrixRefusal, ANullModelLeavesTheTargetUnchanged) {
  MatrixPtr target = sentinel();
  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setNormalMatrix(nullptr); }));
}

// --- setInterpolated -------------------------------------------------------

MatrixPtr poseOf(double x, double radians, double axisX, double sx) {
  return poseMatrix({x, -1.5, 2}, radians, {axisX, 1, 0.5}, {sx, 2, 0.5});
}

// The blend written into a separate matrix, into `from`, into `to`, and into
// a matrix that is both (m->setInterpolated(m, m, t)): the bits of
// getInterpolated every time.
TEST(SetInterpolated, GivesTheBitsOfGetInterpolatedWhateverAliasesTheTarget) {
  const double fractions[] = {0.0, 0.3, 1.0, -0.75, 2.5};
  for (const double t : fractions) {
    for (const Alias alias : {Alias::none, Alias::left, Alias::right, Alias::both}) {
      MatrixPtr from = poseOf(1, 0.4, 1, 2);
      MatrixPtr to = poseOf(-3, 2.9, -2, -1);
      const Matrix* end = alias == Alias::both ? from.get() : to.get();
      MatrixPtr expected(Matrix::getInterpolated(from.get(), end, t));
      ASSERT_NE(expected, nullptr);
      MatrixPtr separate = sentinel();
      Matrix* target = alias == Alias::none    ? separate.get()
                       : alias == Alias::right ? to.get()
                                               : from.get();
      const int aliasNumber = static_cast<int>(alias);
      ASSERT_TRUE(target->setInterpolated(from.get(), end, t)) << "alias " << aliasNumber;
      EXPECT_TRUE(sameEntries(*target, *expected)) << "t " << t << ", alias " << aliasNumber;
    }
  }
}

TEST(SetInterpolated, RefusesWhereGetInterpolatedGivesNullptrAndChangesNothing) {
  MatrixPtr pose = poseOf(1, 0.4, 1, 2);
  MatrixPtr sheared = makeMatrix({{1, 0.5, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  MatrixPtr farLeft(Matrix::getTranslation(-kMax, 0, 0));
  MatrixPtr farRight(Matrix::getTranslation(kMax, 0, 0));
  MatrixPtr target = sentinel();
  EXPECT_TRUE(
      refusesUnchanged(*target, [&] { return target->setInterpolated(nullptr, pose.get(), 0.5); }));
  EXPECT_TRUE(
      refusesUnchanged(*target, [&] { return target->setInterpolated(pose.get(), nullptr, 0.5); }));
  EXPECT_TRUE(refusesUnchanged(
      *target, [&] { return target->setInterpolated(pose.get(), sheared.get(), 0.5); }));
  EXPECT_TRUE(refusesUnchanged(
      *target, [&] { return target->setInterpolated(pose.get(), pose.get(), std::nan("")); }));
  EXPECT_TRUE(refusesUnchanged(
      *target, [&] { return target->setInterpolated(farLeft.get(), farRight.get(), 3.0); }));
  // A target that does not decompose is refused as `from`, and stays as it is.
  EXPECT_TRUE(refusesUnchanged(
      *target, [&] { return target->setInterpolated(target.get(), pose.get(), 0.5); }));
  // Targets that are themselves arguments, and would decompose, stay as they
  // are too.
  EXPECT_TRUE(refusesUnchanged(
      *pose, [&] { return pose->setInterpolated(sheared.get(), pose.get(), 0.5); }));
  EXPECT_TRUE(refusesUnchanged(
      *pose, [&] { return pose->setInterpolated(pose.get(), pose.get(), std::nan("")); }));
  EXPECT_TRUE(refusesUnchanged(
      *farLeft, [&] { return farLeft->setInterpolated(farLeft.get(), farRight.get(), 3.0); }));
}

// --- stackMatrix::getProduct into a matrix ----------------------------------

// Pulls every entry off and checks they are the pointers pushed, top first.
::testing::AssertionResult holds(stackMatrix& stack, const std::vector<Matrix*>& pushed) {
  if (stack.getHeight() != static_cast<int>(pushed.size())) {
    return ::testing::AssertionFailure() << "height " << stack.getHeight();
  }
  for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) {
    if (stack.pull() != *it) {
      return ::testing::AssertionFailure() << "a different entry";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(StackProductInto, GivesTheBitsOfGetProductAndLeavesTheStack) {
  MatrixPtr a = makeMatrix(kInexactLeft);
  MatrixPtr b = makeMatrix(kInexactRight);
  MatrixPtr zeros =
      makeMatrix({{-0.0, 0, 0, -0.0}, {0, -0.0, 0, 0}, {0, 0, -0.0, 0}, {0, 0, 0, 1}});
  const std::vector<std::vector<Matrix*>> stacks = {{},
                                                    {a.get()},
                                                    {a.get(), b.get()},
                                                    {b.get(), a.get(), b.get()},
                                                    {zeros.get()},
                                                    {a.get(), zeros.get(), b.get()}};
  for (const auto& pushed : stacks) {
    stackMatrix stack;
    for (Matrix* m : pushed) {
      stack.push(m);
    }
    MatrixPtr expected(stackMatrix::getProduct(&stack));
    MatrixPtr target = sentinel();
    ASSERT_TRUE(stackMatrix::getProduct(&stack, target.get()));
    EXPECT_TRUE(sameEntries(*target, *expected)) << pushed.size() << " entries";
    EXPECT_TRUE(holds(stack, pushed));
  }
}

TEST(StackProductInto, ANullStackWritesTheIdentity) {
  MatrixPtr target = sentinel();
  ASSERT_TRUE(stackMatrix::getProduct(nullptr, target.get()));
  EXPECT_TRUE(entriesAre(*target, kIdentity));
}

TEST(StackProductInto, AMatrixOnTheStackMayBeTheResult) {
  // The product is formed from the entries as they were, then written: the
  // target takes the product whichever place it has on the stack.
  for (int place = 0; place < 3; ++place) {
    MatrixPtr m[3] = {makeMatrix(kTableA), makeMatrix(kTableB), makeMatrix(kInexactLeft)};
    stackMatrix stack;
    for (MatrixPtr& entry : m) {
      stack.push(entry.get());
    }
    MatrixPtr expected(stackMatrix::getProduct(&stack));
    ASSERT_TRUE(stackMatrix::getProduct(&stack, m[place].get()));
    EXPECT_TRUE(sameEntries(*m[place], *expected)) << "place " << place;
    EXPECT_TRUE(holds(stack, {m[0].get(), m[1].get(), m[2].get()}));
  }
}

TEST(StackProductInto, RefusesANullEntryOrANullResultAndChangesNothing) {
  MatrixPtr a = makeMatrix(kTableA);
  stackMatrix stack;
  stack.push(a.get());
  stack.push(nullptr);
  MatrixPtr target = sentinel();
  EXPECT_TRUE(
      refusesUnchanged(*target, [&] { return stackMatrix::getProduct(&stack, target.get()); }));
  EXPECT_TRUE(refusesUnchanged(*a, [&] { return stackMatrix::getProduct(&stack, a.get()); }));
  EXPECT_TRUE(holds(stack, {a.get(), nullptr}));

  stackMatrix plain;
  plain.push(a.get());
  EXPECT_FALSE(stackMatrix::getProduct(&plain, nullptr));
  EXPECT_FALSE(stackMatrix::getProduct(nullptr, nullptr));
  EXPECT_TRUE(holds(plain, {a.get()}));
}

// Entries built from distinct NaN bit patterns: where two NaNs meet in one
// term the operand order decides which comes out, so only the very same code
// gives the very same bits.
TEST(StackProductInto, GivesTheBitsOfGetProductOnNaNPayloads) {
  Table first;
  Table second;
  Table third;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const std::uint64_t n = static_cast<std::uint64_t>(r) * 4 + static_cast<std::uint64_t>(c);
      first[r][c] = nanWithPayload(0x100 + n);
      second[r][c] = nanWithPayload(0x200 + n, true);
      third[r][c] = (r + c) % 2 == 0 ? nanWithPayload(0x300 + n) : 0.5 * (r - c);
    }
  }
  MatrixPtr m[3] = {makeMatrix(first), makeMatrix(second), makeMatrix(third)};
  const std::vector<std::vector<Matrix*>> stacks = {
      {m[0].get(), m[1].get()}, {m[1].get(), m[0].get(), m[2].get()}, {m[2].get(), m[2].get()}};
  for (const auto& pushed : stacks) {
    stackMatrix stack;
    for (Matrix* entry : pushed) {
      stack.push(entry);
    }
    MatrixPtr expected(stackMatrix::getProduct(&stack));
    MatrixPtr target = sentinel();
    ASSERT_TRUE(stackMatrix::getProduct(&stack, target.get()));
    EXPECT_TRUE(sameEntries(*target, *expected)) << pushed.size() << " entries";
    EXPECT_TRUE(holds(stack, pushed));
  }
}

// --- setIdentity and setCopy ---------------------------------------------

TEST(SetIdentity, WritesGetIdentitysEntriesIntoTheMatrixsOwnRows) {
  MatrixPtr target = sentinel();
  double** table = target->getContent();
  double* rows[4] = {table[0], table[1], table[2], table[3]};
  target->setIdentity();
  EXPECT_TRUE(sameEntries(*target, *MatrixPtr(Matrix::getIdentity())));
  EXPECT_TRUE(entriesAre(*target, kIdentity));  // +0 off the diagonal, not -0
  EXPECT_EQ(target->getContent(), table);
  EXPECT_EQ(std::memcmp(rows, table, sizeof rows), 0);
}

TEST(SetCopy, CopiesEveryBitOrRefusesANullSource) {
  // The sentinel's entries (NaN payloads, a signalling NaN, -0, subnormals)
  // survive only a copy that moves bits without arithmetic.
  MatrixPtr source = sentinel();
  MatrixPtr expected(source->getCopy());
  MatrixPtr target = makeMatrix(kTableA);
  double** table = target->getContent();
  double* rows[4] = {table[0], table[1], table[2], table[3]};
  ASSERT_TRUE(target->setCopy(source.get()));
  EXPECT_TRUE(sameEntries(*target, *expected));
  EXPECT_EQ(target->getContent(), table);
  EXPECT_EQ(std::memcmp(rows, table, sizeof rows), 0);
  EXPECT_TRUE(sameEntries(*source, *expected));

  // Onto itself: unchanged, its storage included.
  std::uint64_t before[16];
  snapshot(*source, before);
  ASSERT_TRUE(source->setCopy(source.get()));
  std::uint64_t after[16];
  snapshot(*source, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);

  EXPECT_TRUE(refusesUnchanged(*target, [&] { return target->setCopy(nullptr); }));
}

// --- many matrices into one buffer ---------------------------------------

// What each matrix's own copyColumnMajor writes, one after another.
template <typename Value>
std::vector<Value> oneByOne(const std::vector<const Matrix*>& matrices) {
  std::vector<Value> values;
  for (const Matrix* m : matrices) {
    std::array<Value, 16> own;
    m->copyColumnMajor(own);
    values.insert(values.end(), own.begin(), own.end());
  }
  return values;
}

template <typename Value>
class CopyColumnMajorMany : public ::testing::Test {};

using ValueTypes = ::testing::Types<float, double>;

// Test names that say which buffer type they write.
struct ValueTypeNames {
  template <typename Value>
  static std::string GetName(int /*index*/) {
    return std::is_same<Value, float>::value ? "Floats" : "Doubles";
  }
};

TYPED_TEST_SUITE(CopyColumnMajorMany, ValueTypes, ValueTypeNames);

TYPED_TEST(CopyColumnMajorMany, WritesEachMatrixsOwnBitsOneAfterAnother) {
  using Value = TypeParam;
  // NaN payloads, -0, subnormals, values beyond the float range and ones
  // that round: the float rounding and the double copy both show.
  MatrixPtr edges = sentinel();
  MatrixPtr large = makeMatrix({{kMax, -kMax, 3.5e38, -3.4028235677973366e38},
                                {1e-46, -1e-46, 0.1, 1.0 / 3},
                                {kInf, -kInf, 0, -0.0},
                                {1, 2, 3, 4}});
  MatrixPtr inexact = makeMatrix(kInexactLeft);
  // The same matrix may appear more than once.
  const std::vector<const Matrix*> matrices = {edges.get(), large.get(), inexact.get(),
                                               edges.get()};
  const std::vector<Value> expected = oneByOne<Value>(matrices);
  // One value past the end stays as it was.
  std::vector<Value> values(expected.size() + 1, Value{7});
  ASSERT_TRUE(Matrix::copyColumnMajor(matrices.data(), matrices.size(), values.data()));
  EXPECT_EQ(std::memcmp(values.data(), expected.data(), sizeof(Value) * expected.size()), 0);
  EXPECT_EQ(values.back(), Value{7});
}

TYPED_TEST(CopyColumnMajorMany, RefusesNullsWritingNothing) {
  using Value = TypeParam;
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  // The null entry comes last, so a form that wrote as it went would have
  // written the first two matrices by then.
  const Matrix* const withNull[] = {a.get(), b.get(), nullptr};
  const Matrix* const good[] = {a.get(), b.get()};
  std::vector<Value> values(48, Value{7});
  EXPECT_FALSE(Matrix::copyColumnMajor(withNull, 3, values.data()));
  EXPECT_FALSE(Matrix::copyColumnMajor(nullptr, 2, values.data()));
  EXPECT_FALSE(Matrix::copyColumnMajor(good, 2, static_cast<Value*>(nullptr)));
  for (const Value v : values) {
    ASSERT_EQ(v, Value{7});
  }
  // Count 0 reads and writes nothing, and so cannot fail.
  EXPECT_TRUE(Matrix::copyColumnMajor(withNull, 0, values.data()));
  EXPECT_TRUE(Matrix::copyColumnMajor(nullptr, 0, static_cast<Value*>(nullptr)));
  for (const Value v : values) {
    ASSERT_EQ(v, Value{7});
  }
}

// --- many matrices from one buffer ----------------------------------------

template <typename Value>
class SetFromColumnMajorMany : public ::testing::Test {};

TYPED_TEST_SUITE(SetFromColumnMajorMany, ValueTypes, ValueTypeNames);

// Each matrix gets what getFromColumnMajor gives for its 16 values, and
// writing them out again gives the buffer back bit for bit (no NaN here: a
// float NaN's payload is the processor's to keep).
TYPED_TEST(SetFromColumnMajorMany, ReadsEachMatrixBackBitForBit) {
  using Value = TypeParam;
  MatrixPtr large = makeMatrix({{kMax, -kMax, 3.5e38, -3.4028235677973366e38},
                                {1e-46, -1e-46, 0.1, 1.0 / 3},
                                {kInf, -kInf, 0, -0.0},
                                {1, 2, 3, 4}});
  MatrixPtr inexact = makeMatrix(kInexactLeft);
  MatrixPtr a = makeMatrix(kTableA);
  const std::vector<const Matrix*> sources = {large.get(), inexact.get(), a.get()};
  const std::vector<Value> buffer = oneByOne<Value>(sources);
  std::vector<MatrixPtr> owned;
  std::vector<Matrix*> targets;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    owned.push_back(sentinel());
    targets.push_back(owned.back().get());
  }
  ASSERT_TRUE(Matrix::setFromColumnMajor(targets.data(), targets.size(), buffer.data()));
  std::vector<const Matrix*> read(targets.begin(), targets.end());
  const std::vector<Value> again = oneByOne<Value>(read);
  EXPECT_EQ(std::memcmp(again.data(), buffer.data(), sizeof(Value) * buffer.size()), 0);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::array<Value, 16> own;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(16 * i),
              buffer.begin() + static_cast<std::ptrdiff_t>(16 * (i + 1)), own.begin());
    EXPECT_TRUE(sameEntries(*targets[i], *MatrixPtr(Matrix::getFromColumnMajor(own))));
  }
}

TYPED_TEST(SetFromColumnMajorMany, RefusesNullsWritingNothing) {
  using Value = TypeParam;
  MatrixPtr a = sentinel();
  MatrixPtr b = sentinel();
  MatrixPtr expected = sentinel();
  // The null entry comes last, so a form that wrote as it went would have
  // written the first two matrices by then.
  Matrix* const withNull[] = {a.get(), b.get(), nullptr};
  Matrix* const good[] = {a.get(), b.get()};
  const std::vector<Value> values(48, Value{7});
  EXPECT_FALSE(Matrix::setFromColumnMajor(withNull, 3, values.data()));
  EXPECT_FALSE(Matrix::setFromColumnMajor(nullptr, 2, values.data()));
  EXPECT_FALSE(Matrix::setFromColumnMajor(good, 2, static_cast<const Value*>(nullptr)));
  // Count 0 reads and writes nothing, and so cannot fail.
  EXPECT_TRUE(Matrix::setFromColumnMajor(withNull, 0, values.data()));
  EXPECT_TRUE(Matrix::setFromColumnMajor(nullptr, 0, static_cast<const Value*>(nullptr)));
  // Compared as stored: getPosition would make the signalling NaNs quiet on
  // 32-bit x86.
  std::uint64_t want[16];
  snapshot(*expected, want);
  for (const MatrixPtr* m : {&a, &b}) {
    std::uint64_t got[16];
    snapshot(**m, got);
    EXPECT_EQ(std::memcmp(got, want, sizeof want), 0);
  }
}

// --- the many-matrix forms --------------------------------------------------

// Owned matrices and the list of pointers the many-matrix forms take.
struct Matrices {
  std::vector<MatrixPtr> owned;
  std::vector<Matrix*> list;

  explicit Matrices(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      owned.push_back(sentinel());
      list.push_back(owned.back().get());
    }
  }
  std::vector<std::uint64_t> bits() const {
    std::vector<std::uint64_t> all;
    for (Matrix* m : list) {
      std::uint64_t one[16];
      snapshot(*m, one);
      all.insert(all.end(), one, one + 16);
    }
    return all;
  }
};

// n matrices of random entries; with special, some entries NaN (with
// payloads), infinite, -0 or huge, and some rows 3 affine.
Matrices randomMatrices(std::size_t n, unsigned seed, bool special) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double specials[] = {kNaNA, kNaNB, kInf, -kInf, -0.0, 0.0, kMax, kTiny};
  Matrices made(n);
  for (std::size_t i = 0; i < n; ++i) {
    double** rows = made.list[i]->getContent();
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        rows[r][c] = unit(random);
        if (special && random() % 23 == 0) {
          rows[r][c] = specials[random() % 8];
        }
      }
    }
    if (i % 2 == 0) {
      const double last[4] = {0.0, 0.0, 0.0, 1.0};
      std::memcpy(rows[3], last, sizeof last);
    }
  }
  return made;
}

// Entry by entry, bit for bit; where the two come from different processor
// paths, which may give a NaN another sign and payload, any NaN for a NaN
// (and everywhere where NaN bits do not repeat, see kNanBitsRepeat).
::testing::AssertionResult sameMatrices(const std::vector<Matrix*>& actual,
                                        const std::vector<Matrix*>& expected,
                                        bool nanPayloads = false) {
  const bool nanBits = nanPayloads && kNanBitsRepeat;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const double a = actual[i]->getPosition(r, c);
        const double e = expected[i]->getPosition(r, c);
        if (nanBits ? !sameBits(a, e) : !sameBitsOrBothNaN(a, e)) {
          return ::testing::AssertionFailure()
                 << "matrix " << i << " entry (" << r << ", " << c << "): bits " << std::hex
                 << bitsOf(a) << ", expected " << bitsOf(e);
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Poses as glTF gives them: 3, 4 and 3 values per node, each a float's value.
struct Poses {
  std::vector<double> t;
  std::vector<double> q;
  std::vector<double> s;
};

Poses randomPoses(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Poses poses;
  for (std::size_t i = 0; i < n; ++i) {
    double q[4];
    double length = 0.0;
    for (double& component : q) {
      component = unit(random);
      length += component * component;
    }
    for (double component : q) {
      // Rounded to float, as a glTF file stores it.
      poses.q.push_back(static_cast<float>(component / std::sqrt(length)));
    }
    for (int k = 0; k < 3; ++k) {
      poses.t.push_back(static_cast<float>(i % 5 == 0 ? -0.0 : 100.0 * unit(random)));
      poses.s.push_back(static_cast<float>(i % 3 == 0   ? 1.0
                                           : i % 7 == 0 ? 0.0
                                                        : 2.0 * unit(random)));
    }
  }
  return poses;
}

// setPose node by node, the reference for setPoses.
void posesOneAtATime(const Poses& poses, const std::vector<Matrix*>& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t[3];
    double q[4];
    double s[3];
    std::memcpy(t, &poses.t[3 * i], sizeof t);
    std::memcpy(q, &poses.q[4 * i], sizeof q);
    std::memcpy(s, &poses.s[3 * i], sizeof s);
    ASSERT_TRUE(out[i]->setPose(t, q, s)) << "node " << i;
  }
}

template <typename Value>
std::vector<Value> as(const std::vector<double>& values) {
  return std::vector<Value>(values.begin(), values.end());
}

TEST(SetPoses, GiveSetPosesBitsOnEveryPathFromDoublesAndFloats) {
  // Counts that leave every remainder of the paths' lane widths.
  for (const std::size_t nodes :
       {std::size_t{1}, std::size_t{3}, std::size_t{600}, std::size_t{603}}) {
    const Poses poses = randomPoses(nodes, 3);
    Matrices expected(nodes);
    posesOneAtATime(poses, expected.list);
    // The poses are float values already, so widened floats give the same.
    const std::vector<float> t = as<float>(poses.t);
    const std::vector<float> q = as<float>(poses.q);
    const std::vector<float> s = as<float>(poses.s);
    for (const xform::detail::Path path : runnablePaths()) {
      Matrices fromDoubles(nodes);
      ASSERT_TRUE(xform::detail::posesOn(path, fromDoubles.list.data(), nodes, poses.t.data(),
                                         poses.q.data(), poses.s.data()));
      EXPECT_TRUE(sameMatrices(fromDoubles.list, expected.list)) << nameOf(path) << ", " << nodes;
      Matrices fromFloats(nodes);
      ASSERT_TRUE(xform::detail::posesOn(path, fromFloats.list.data(), nodes, t.data(), q.data(),
                                         s.data()));
      EXPECT_TRUE(sameMatrices(fromFloats.list, expected.list))
          << nameOf(path) << ", " << nodes << ", floats";
    }
    Matrices fromPublic(nodes);
    ASSERT_TRUE(Matrix::setPoses(fromPublic.list.data(), nodes, t.data(), q.data(), s.data()));
    EXPECT_TRUE(sameMatrices(fromPublic.list, expected.list));
  }
}

// Lane groups write their poses in node order, so a matrix listed twice,
// within one group or across two, keeps its later node's pose.
TEST(SetPoses, AMatrixListedTwiceKeepsItsLastPose) {
  constexpr std::size_t kNodes = 9;
  const Poses poses = randomPoses(kNodes, 9);
  Matrices expected(kNodes);
  posesOneAtATime(poses, expected.list);
  for (const xform::detail::Path path : runnablePaths()) {
    Matrices targets(kNodes);
    std::vector<Matrix*> listed = targets.list;
    listed[3] = listed[1];  // in the first group of four
    listed[8] = listed[5];  // across two groups
    listed[6] = listed[5];
    ASSERT_TRUE(xform::detail::posesOn(path, listed.data(), kNodes, poses.t.data(), poses.q.data(),
                                       poses.s.data()));
    const std::vector<Matrix*> kept = {listed[1], listed[5]};
    const std::vector<Matrix*> last = {expected.list[3], expected.list[8]};
    EXPECT_TRUE(sameMatrices(kept, last, true)) << nameOf(path);
  }
}

// Scales from 2^1022 on, where an entry may overflow: the many-pose form
// takes exactly the poses setPose takes, and refuses the others.
TEST(SetPoses, TakeExactlyWhatSetPoseTakesWhereScalesAreHuge) {
  const double scales[] = {0x1p1021, 0x1.fffffffffffffp1021, 0x1p1022, 0x1.8p1022, kMax, -kMax};
  const double quaternions[][4] = {{0, 0, 0, 1},
                                   {0, 0, 0.70710678118654757, 0.70710678118654757},
                                   {0.5, 0.5, 0.5, 0.5},
                                   {0, 0.70710677, 0, 0.70710677},
                                   {0.18257418, 0.36514837, 0.54772256, 0.73029674}};
  int refused = 0;
  for (const double scale : scales) {
    for (const auto& quaternion : quaternions) {
      const double t[3] = {1, 2, 3};
      const double s[3] = {scale, scale, scale};
      MatrixPtr one = sentinel();
      const bool taken = one->setPose(t, quaternion, s);
      refused += taken ? 0 : 1;
      Matrices many(1);
      const std::vector<std::uint64_t> before = many.bits();
      ASSERT_EQ(Matrix::setPoses(many.list.data(), 1, t, quaternion, s), taken) << scale;
      if (taken) {
        EXPECT_TRUE(sameEntries(*many.list[0], *one));
      } else {
        EXPECT_EQ(many.bits(), before);
      }
    }
  }
  EXPECT_GT(refused, 0);
}

// One reason to refuse at a time, at node 0 or the last node: no matrix is
// written, not even the nodes before the bad one.
TEST(SetPoses, ARefusalWritesNoMatrix) {
  constexpr std::size_t kNodes = 8;
  struct Bad {
    const char* what;
    int array;  // 0 translations, 1 rotations, 2 scales
    int component;
    double value;
  };
  const Bad bads[] = {
      {"NaN translation", 0, 1, kNaN},     {"infinite translation", 0, 2, -kInf},
      {"NaN scale", 2, 0, kNaN},           {"infinite scale", 2, 2, kInf},
      {"NaN quaternion", 1, 3, kNaN},      {"infinite quaternion", 1, 0, kInf},
      {"quaternion of length 2", 1, 3, 2}, {"zero quaternion", 1, -1, 0.0},
  };
  for (const Bad& bad : bads) {
    for (const std::size_t node : {std::size_t{0}, kNodes - 1}) {
      Poses poses = randomPoses(kNodes, 9);
      std::vector<double>& values = bad.array == 0 ? poses.t : bad.array == 1 ? poses.q : poses.s;
      const std::size_t width = bad.array == 1 ? 4 : 3;
      for (std::size_t k = 0; k < width; ++k) {
        if (bad.component < 0 || static_cast<int>(k) == bad.component) {
          values[node * width + k] = bad.value;
        }
      }
      Matrices many(kNodes);
      const std::vector<std::uint64_t> before = many.bits();
      EXPECT_FALSE(Matrix::setPoses(many.list.data(), kNodes, poses.t.data(), poses.q.data(),
                                    poses.s.data()))
          << bad.what << " at node " << node;
      EXPECT_EQ(many.bits(), before) << bad.what << " at node " << node;
      const std::vector<float> t = as<float>(poses.t);
      const std::vector<float> q = as<float>(poses.q);
      const std::vector<float> s = as<float>(poses.s);
      EXPECT_FALSE(Matrix::setPoses(many.list.data(), kNodes, t.data(), q.data(), s.data()))
          << bad.what << " at node " << node << ", floats";
      EXPECT_EQ(many.bits(), before) << bad.what << " at node " << node << ", floats";
    }
  }
}

TEST(SetPoses, NullArraysAndEntriesAreRefusedAndCountZeroIsTaken) {
  constexpr std::size_t kNodes = 4;
  const Poses poses = randomPoses(kNodes, 4);
  Matrices many(kNodes);
  const std::vector<std::uint64_t> before = many.bits();
  Matrix* const* list = many.list.data();
  const double* t = poses.t.data();
  const double* q = poses.q.data();
  const double* s = poses.s.data();
  EXPECT_FALSE(Matrix::setPoses(nullptr, kNodes, t, q, s));
  EXPECT_FALSE(Matrix::setPoses(list, kNodes, nullptr, q, s));
  EXPECT_FALSE(Matrix::setPoses(list, kNodes, t, nullptr, s));
  EXPECT_FALSE(Matrix::setPoses(list, kNodes, t, q, nullptr));
  for (const std::size_t node : {std::size_t{0}, kNodes - 1}) {
    std::vector<Matrix*> withNull = many.list;
    withNull[node] = nullptr;
    EXPECT_FALSE(Matrix::setPoses(withNull.data(), kNodes, t, q, s)) << node;
  }
  EXPECT_EQ(many.bits(), before);
  const double* none = nullptr;
  const float* noFloats = nullptr;
  EXPECT_TRUE(Matrix::setPoses(nullptr, 0, none, none, none));
  EXPECT_TRUE(Matrix::setPoses(nullptr, 0, noFloats, noFloats, noFloats));
}

// A null entry where some scale is 2^1022 or more, or some value is not
// finite: every pose is then checked node by node, and the null must be
// refused there too. With the huge scales every pose is taken, so the null
// entry is all that stands between the call and a write through it. Floats
// reach that check only with values that are not finite (no float is near
// 2^1022), refused either way; they are run all the same.
TEST(SetPoses, ANullEntryIsRefusedBesideHugeScalesAndValuesNotFinite) {
  constexpr std::size_t kNodes = 7;
  struct Row {
    const char* what;
    int array;  // 0 translations, 2 scales
    std::size_t node;
    double value;
    std::size_t null;
    bool taken;  // whether setPoses takes the poses when no entry is null
  };
  const Row rows[] = {
      {"huge scale before the null", 2, 0, 0x1.8p1022, 1, true},
      {"huge scale after the null", 2, kNodes - 1, -0x1.8p1022, 0, true},
      {"huge scale at the null", 2, 3, 0x1p1022, 3, true},
      {"NaN translation after the null", 0, 5, kNaN, 2, false},
      {"infinite scale before the null", 2, 1, -kInf, kNodes - 1, false},
  };
  for (const Row& row : rows) {
    Poses poses = randomPoses(kNodes, 12);
    std::vector<double>& values = row.array == 0 ? poses.t : poses.s;
    values[3 * row.node] = row.value;
    const std::vector<float> t = as<float>(poses.t);
    const std::vector<float> q = as<float>(poses.q);
    const std::vector<float> s = as<float>(poses.s);
    const bool asFloats = !std::isfinite(row.value);
    Matrices many(kNodes);
    ASSERT_EQ(
        Matrix::setPoses(many.list.data(), kNodes, poses.t.data(), poses.q.data(), poses.s.data()),
        row.taken)
        << row.what << ", no null entry";
    std::vector<Matrix*> withNull = many.list;
    withNull[row.null] = nullptr;
    const std::vector<std::uint64_t> before = many.bits();
    for (const xform::detail::Path path : runnablePaths()) {
      EXPECT_FALSE(xform::detail::posesOn(path, withNull.data(), kNodes, poses.t.data(),
                                          poses.q.data(), poses.s.data()))
          << row.what << " on " << nameOf(path);
      if (asFloats) {
        EXPECT_FALSE(
            xform::detail::posesOn(path, withNull.data(), kNodes, t.data(), q.data(), s.data()))
            << row.what << " on " << nameOf(path) << ", floats";
      }
      EXPECT_EQ(many.bits(), before) << row.what << " on " << nameOf(path);
    }
    EXPECT_FALSE(
        Matrix::setPoses(withNull.data(), kNodes, poses.t.data(), poses.q.data(), poses.s.data()))
        << row.what;
    if (asFloats) {
      EXPECT_FALSE(Matrix::setPoses(withNull.data(), kNodes, t.data(), q.data(), s.data()))
          << row.what << ", floats";
    }
    EXPECT_EQ(many.bits(), before) << row.what;
  }
}

// Both copies of a matrix within one pair of nodes (2k, 2k + 1), which the
// plain code forms together, two lanes at a time: the pair is written in
// node order, so the later node's pose is kept, from doubles and floats.
TEST(SetPoses, AMatrixListedTwiceWithinOnePairKeepsItsLastPose) {
  constexpr std::size_t kNodes = 7;
  const Poses poses = randomPoses(kNodes, 21);
  Matrices expected(kNodes);
  posesOneAtATime(poses, expected.list);
  const std::vector<float> t = as<float>(poses.t);
  const std::vector<float> q = as<float>(poses.q);
  const std::vector<float> s = as<float>(poses.s);
  for (const std::size_t pair : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    const std::size_t first = 2 * pair;
    for (const xform::detail::Path path : runnablePaths()) {
      for (const bool floats : {false, true}) {
        Matrices targets(kNodes);
        std::vector<Matrix*> listed = targets.list;
        listed[first + 1] = listed[first];
        ASSERT_TRUE(floats ? xform::detail::posesOn(path, listed.data(), kNodes, t.data(), q.data(),
                                                    s.data())
                           : xform::detail::posesOn(path, listed.data(), kNodes, poses.t.data(),
                                                    poses.q.data(), poses.s.data()));
        EXPECT_TRUE(sameMatrices({listed[first]}, {expected.list[first + 1]}, true))
            << "nodes " << first << " and " << first + 1 << " on " << nameOf(path)
            << (floats ? ", floats" : "");
      }
    }
  }
}

// Parents: a random earlier node or none, or a chain (each node the child of
// the one before), as deep as the scene.
std::vector<std::int32_t> randomParents(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::int32_t> parents;
  for (std::size_t i = 0; i < n; ++i) {
    std::uniform_int_distribution<std::int32_t> earlier(-1, static_cast<std::int32_t>(i) - 1);
    parents.push_back(i == 0 ? -1 : earlier(random));
  }
  return parents;
}

std::vector<std::int32_t> chainParents(std::size_t n) {
  std::vector<std::int32_t> parents;
  for (std::size_t i = 0; i < n; ++i) {
    parents.push_back(static_cast<std::int32_t>(i) - 1);
  }
  return parents;
}

// The loop setWorldMatrices stands for, through the one-matrix operations.
void worldOneAtATime(const std::vector<Matrix*>& world, const std::vector<Matrix*>& local,
                     const std::vector<std::int32_t>& parents) {
  for (std::size_t i = 0; i < world.size(); ++i) {
    if (parents[i] < 0) {
      world[i]->setCopy(local[i]);
    } else {
      world[i]->setProduct(world[static_cast<std::size_t>(parents[i])], local[i]);
    }
  }
}

struct SceneCase {
  const char* name;
  std::size_t nodes;
  bool chain;
  bool special;  // NaNs, infinities, -0 among the entries
  bool poses;    // locals from setPoses, affine and finite
};

const SceneCase kSceneCases[] = {
    {"random hierarchy of poses", 500, false, false, true},
    {"random hierarchy of general matrices", 500, false, false, false},
    {"random hierarchy with NaNs and infinities", 500, false, true, false},
    {"chain of 3,000 poses", 3000, true, false, true},
};

Matrices sceneLocals(const SceneCase& c) {
  if (!c.poses) {
    return randomMatrices(c.nodes, 21, c.special);
  }
  Matrices locals(c.nodes);
  Poses poses = randomPoses(c.nodes, 22);
  // Rigid poses keep a 3,000-deep chain finite.
  for (double& s : poses.s) {
    s = c.chain ? 1.0 : s;
  }
  EXPECT_TRUE(Matrix::setPoses(locals.list.data(), c.nodes, poses.t.data(), poses.q.data(),
                               poses.s.data()));
  return locals;
}

TEST(SetWorldMatrices, GiveTheLoopsBitsOnEveryPathInPlaceOrNot) {
  for (const SceneCase& c : kSceneCases) {
    const std::vector<std::int32_t> parents =
        c.chain ? chainParents(c.nodes) : randomParents(c.nodes, 5);
    const Matrices locals = sceneLocals(c);
    Matrices expected(c.nodes);
    worldOneAtATime(expected.list, locals.list, parents);
    for (const xform::detail::Path path : runnablePaths()) {
      Matrices world(c.nodes);
      ASSERT_TRUE(xform::detail::worldMatricesOn(path, world.list.data(), c.nodes,
                                                 locals.list.data(), parents.data()));
      // The widest path the processor runs is the one the loop's setProduct took.
      const bool loopsPath = path == runnablePaths().back();
      EXPECT_TRUE(sameMatrices(world.list, expected.list, loopsPath))
          << c.name << ", " << nameOf(path);
      // In place: the locals replaced by the world matrices.
      Matrices inPlace = sceneLocals(c);
      ASSERT_TRUE(xform::detail::worldMatricesOn(path, inPlace.list.data(), c.nodes,
                                                 inPlace.list.data(), parents.data()));
      EXPECT_TRUE(sameMatrices(inPlace.list, expected.list, loopsPath))
          << c.name << ", in place, " << nameOf(path);
    }
    Matrices world(c.nodes);
    ASSERT_TRUE(
        Matrix::setWorldMatrices(world.list.data(), c.nodes, locals.list.data(), parents.data()));
    EXPECT_TRUE(sameMatrices(world.list, expected.list, true)) << c.name << ", public form";
  }
}

TEST(SetWorldMatrices, ARefusalWritesNoMatrix) {
  constexpr std::size_t kNodes = 6;
  const Matrices locals = randomMatrices(kNodes, 8, false);
  const std::vector<std::int32_t> good = {-1, 0, 1, -1, 3, 0};
  struct Bad {
    const char* what;
    std::size_t node;
    std::int32_t parent;
  };
  const Bad bads[] = {
      {"own index", 2, 2},     {"a later node", 1, 4},           {"-2", 3, -2},
      {"the last node", 5, 5}, {"the lowest int", 4, INT32_MIN}, {"beyond count", 5, 6},
  };
  for (const xform::detail::Path path : runnablePaths()) {
    for (const Bad& bad : bads) {
      std::vector<std::int32_t> parents = good;
      parents[bad.node] = bad.parent;
      Matrices world(kNodes);
      const std::vector<std::uint64_t> before = world.bits();
      EXPECT_FALSE(xform::detail::worldMatricesOn(path, world.list.data(), kNodes,
                                                  locals.list.data(), parents.data()))
          << bad.what;
      EXPECT_EQ(world.bits(), before) << bad.what;
    }
    Matrices world(kNodes);
    const std::vector<std::uint64_t> before = world.bits();
    Matrix* const* w = world.list.data();
    const Matrix* const* l = locals.list.data();
    EXPECT_FALSE(xform::detail::worldMatricesOn(path, nullptr, kNodes, l, good.data()));
    EXPECT_FALSE(xform::detail::worldMatricesOn(path, w, kNodes, nullptr, good.data()));
    EXPECT_FALSE(xform::detail::worldMatricesOn(path, w, kNodes, l, nullptr));
    for (const std::size_t node : {std::size_t{0}, kNodes - 1}) {
      std::vector<Matrix*> worldWithNull = world.list;
      worldWithNull[node] = nullptr;
      EXPECT_FALSE(
          xform::detail::worldMatricesOn(path, worldWithNull.data(), kNodes, l, good.data()));
      std::vector<Matrix*> localWithNull = locals.list;
      localWithNull[node] = nullptr;
      EXPECT_FALSE(
          xform::detail::worldMatricesOn(path, w, kNodes, localWithNull.data(), good.data()));
    }
    EXPECT_EQ(world.bits(), before);
    EXPECT_TRUE(xform::detail::worldMatricesOn(path, nullptr, 0, nullptr, nullptr));
  }
  EXPECT_TRUE(Matrix::setWorldMatrices(nullptr, 0, nullptr, nullptr));
}

// Which of out's entries are left's or right's own matrices.
enum class ProductsAlias { none, left, right, both };

TEST(SetProducts, GiveSetProductsBitsOnEveryPathWhateverAliasesTheTargets) {
  constexpr std::size_t kCount = 300;
  for (const bool special : {false, true}) {
    for (const ProductsAlias alias :
         {ProductsAlias::none, ProductsAlias::left, ProductsAlias::right, ProductsAlias::both}) {
      for (const xform::detail::Path path : runnablePaths()) {
        Matrices left = randomMatrices(kCount, 30, special);
        Matrices right = alias == ProductsAlias::both ? randomMatrices(kCount, 30, special)
                                                      : randomMatrices(kCount, 31, special);
        Matrices expected(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
          expected.list[i]->setProduct(left.list[i], right.list[i]);
        }
        Matrices separate(kCount);
        std::vector<Matrix*> out = alias == ProductsAlias::none    ? separate.list
                                   : alias == ProductsAlias::right ? right.list
                                                                   : left.list;
        const std::vector<Matrix*>& l = left.list;
        const std::vector<Matrix*>& r = alias == ProductsAlias::both ? left.list : right.list;
        ASSERT_TRUE(xform::detail::productsOn(path, out.data(), kCount, l.data(), r.data()));
        EXPECT_TRUE(sameMatrices(out, expected.list, path == runnablePaths().back()))
            << nameOf(path) << ", alias " << static_cast<int>(alias) << ", special " << special;
      }
    }
  }
}

TEST(SetProducts, ARefusalWritesNoMatrix) {
  constexpr std::size_t kCount = 5;
  const Matrices left = randomMatrices(kCount, 40, false);
  const Matrices right = randomMatrices(kCount, 41, false);
  for (const xform::detail::Path path : runnablePaths()) {
    Matrices out(kCount);
    const std::vector<std::uint64_t> before = out.bits();
    Matrix* const* o = out.list.data();
    const Matrix* const* l = left.list.data();
    const Matrix* const* r = right.list.data();
    EXPECT_FALSE(xform::detail::productsOn(path, nullptr, kCount, l, r));
    EXPECT_FALSE(xform::detail::productsOn(path, o, kCount, nullptr, r));
    EXPECT_FALSE(xform::detail::productsOn(path, o, kCount, l, nullptr));
    for (const std::size_t i : {std::size_t{0}, kCount - 1}) {
      for (int which = 0; which < 3; ++which) {
        std::vector<Matrix*> lists[3] = {out.list, left.list, right.list};
        lists[which][i] = nullptr;
        EXPECT_FALSE(xform::detail::productsOn(path, lists[0].data(), kCount, lists[1].data(),
                                               lists[2].data()))
            << "entry " << i << " of list " << which;
      }
    }
    EXPECT_EQ(out.bits(), before);
    EXPECT_TRUE(xform::detail::productsOn(path, nullptr, 0, nullptr, nullptr));
  }
  EXPECT_TRUE(Matrix::setProducts(nullptr, 0, nullptr, nullptr));
}

}  // namespace
