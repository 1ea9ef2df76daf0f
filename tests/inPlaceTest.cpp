// The operations that write into a matrix the caller already has: each must
// give the very bits of the operation that returns a new matrix, whatever
// its arguments alias, and leave the target exactly as it was when it
// refuses.

#include <gtest/gtest.h>

#include <array>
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

}  // namespace
