// Replaces the global allocation functions to count live blocks and to fail
// the n-th allocation on request, then checks that every operation that
// allocates either completes or throws std::bad_alloc with nothing lost and
// nothing changed.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/animation.h"
#include "transform/matrix.h"
#include "transform/scene.h"
#include "transform/stackMatrix.h"

namespace {

// Rises by one with each block handed out by the replaced allocation functions and falls by one
// with each non-null block freed; tests read it before and after an operation and expect the two
// readings to match.
long liveBlockCount = 0;
// A countdown of allocations still allowed to succeed. At zero, every further counted allocation
// throws, and the value stays at zero until reset, because the check comes before the decrement.
// Being a constant initializer, it holds -1 before any namespace-scope `new` below runs, so those
// allocations never fail.
long allocationsBeforeFailure = -1;  // negative: never fail

// With allowed = 2, the first two calls succeed and bring the countdown to 0, and the third throws
// without touching liveBlockCount.
void* countedAllocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) {
    --allocationsBeforeFailure;
  }
  // A zero-byte request becomes one byte because std::malloc(0) may return null. That null would
  // otherwise be reported as a failure, and operator new must return a distinct pointer even for
  // size zero.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  // Counted only once the block exists, so neither a planted failure nor a real one changes the
  // count.
  ++liveBlockCount;
  return block;
}

// Deleting a null pointer is legal and reaches here; it must leave the count alone, since no block
// was counted for it.
void countedRelease(void* block) noexcept {
  if (block != nullptr) {
    --liveBlockCount;
    std::free(block);
  }
}

}  // namespace

// Replacing these global functions routes every plain and array new and delete in the test binary
// through the counter, including allocations made inside the library under test and inside
// std::vector.
void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* block) noexcept { countedRelease(block); }
void operator delete[](void* block) noexcept { countedRelease(block); }
// The sized forms forward to the same release, so the size the language passes on deletion cannot
// bypass the count.
void operator delete(void* block, std::size_t /*size*/) noexcept { countedRelease(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { countedRelease(block); }

namespace {

using namespace testing_support;

// Makes the allocation after `allowed` more succeed fail, for its lifetime.
class FailingAllocation {
 public:
  // With allowed = 0, the first allocation inside this object's scope throws.
  explicit FailingAllocation(long allowed) { allocationsBeforeFailure = allowed; }
  // Resetting on destruction matters because the object is declared inside each try block.
  // Unwinding runs this destructor before the catch clause, so the EXPECT calls there can allocate
  // normally.
  ~FailingAllocation() { allocationsBeforeFailure = -1; }
  // Copies are forbidden: each copy's destructor would reset the one shared countdown.
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Calls attempt(n) for n = 0, 1, 2, ... until it reports that the operation
// completed with n allocations allowed; returns that n.
long sweepUntilComplete(const std::function<bool(long)>& attempt) {
  // Each attempt plants the failure one allocation later than the last, so together the attempts
  // fail the operation at each of its allocations in turn. An operation making six allocations
  // fails for allowed = 0 through 5, completes at 6, and the sweep returns 6. Past 100 the sweep
  // gives up.
  for (long allowed = 0; allowed < 100; ++allowed) {
    if (attempt(allowed)) {
      return allowed;
    }
  }
  // ADD_FAILURE does not end the test. The -1 returned then also fails any caller that compares
  // the count.
  ADD_FAILURE() << "the operation never completed";
  return -1;
}

// One row of the parameterized test: a name for the test suffix, a call returning a newly made
// matrix the test deletes, and the exact number of allocations that call must make.
struct MakingOperation {
  const char* name;
  std::function<Matrix*()> make;
  long allocations;
};

class AllocationFailureInMaking : public ::testing::TestWithParam<MakingOperation> {};

TEST_P(AllocationFailureInMaking, ThrowsAndLosesNothing) {
  const long needed = sweepUntilComplete([](long allowed) {
    // Read before the FailingAllocation is made, so the baseline includes whatever the previous
    // attempt left, which must be nothing.
    const long before = liveBlockCount;
    Matrix* made = nullptr;
    try {
      FailingAllocation failing(allowed);
      made = GetParam().make();
    } catch (const std::bad_alloc&) {
      // The planted failure may hit any of the call's allocations; whichever it hits, the blocks
      // made before it must already be freed.
      EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
      return false;
    }
    // Six per heap matrix: the matrix object plus the table and four rows that the
    // copy-construction test counts as five.
    EXPECT_EQ(liveBlockCount, before + 6) << "a matrix is six blocks";
    // Deleting the result must free all six blocks, which checks the destructor as well as the
    // maker.
    delete made;
    EXPECT_EQ(liveBlockCount, before);
    return true;
  });
  // Every row expects 6, so a maker that allocated a temporary matrix or a scratch buffer on the
  // way would fail here even if it freed it.
  EXPECT_EQ(needed, GetParam().allocations);
}

// Made during static initialization through the counted operator new and never deleted. Tests
// compare counts relative to a baseline taken later, so this block never shows up in them.
Matrix* const kSourceMatrix = new Matrix(kTableA);  // lives for the whole run
// Used where a source is needed for the inverse and normal-matrix calls, next to the general
// kSourceMatrix.
Matrix* const kAffineSource = Matrix::getScale(2, 3, 4, 5, 6, 7);
// The sixteen values 1 to 16, so each position in the result is distinguishable when read back.
constexpr double kColumnMajor[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A stack holding A and B, and one holding A and a null entry, for the run.
stackMatrix* stackOf(Matrix* top) {
  // The stack is built at static initialization, outside any FailingAllocation, so its own node
  // and identity allocations never enter a count.
  auto* stack = new stackMatrix();
  stack->push(kSourceMatrix);
  stack->push(top);
  return stack;
}
// This stack holds kSourceMatrix at both levels. getProduct takes a pointer to const, so the same
// stack serves every sweep attempt; concatenate, which empties its stack, could not be reused this
// way.
const stackMatrix* const kTwoMatrices = stackOf(kSourceMatrix);
// getProduct on this stack is expected to give nullptr, as the Degenerate suite checks.
const stackMatrix* const kWithNullEntry = stackOf(nullptr);

INSTANTIATE_TEST_SUITE_P(
    Operations, AllocationFailureInMaking,
    ::testing::Values(
        MakingOperation{"Zero", [] { return new Matrix(); }, 6},
        MakingOperation{"FromTable", [] { return new Matrix(kTableB); }, 6},
        MakingOperation{"Identity", [] { return Matrix::getIdentity(); }, 6},
        MakingOperation{"Product", [] { return kSourceMatrix->multiplyMatrix(kSourceMatrix); }, 6},
        MakingOperation{"Transposed", [] { return kSourceMatrix->getTransposed(); }, 6},
        MakingOperation{"Translation", [] { return Matrix::getTranslation(1, 2, 3); }, 6},
        MakingOperation{"RotationX", [] { return Matrix::getRotationX(0.5); }, 6},
        MakingOperation{"RotationY", [] { return Matrix::getRotationY(0.5); }, 6},
        MakingOperation{"RotationZ", [] { return Matrix::getRotationZ(0.5); }, 6},
        MakingOperation{"Scale", [] { return Matrix::getScale(1, 2, 3, 4, 5, 6); }, 6},
        MakingOperation{"ConcatenateNull", [] { return stackMatrix::concatenate(nullptr); }, 6},
        MakingOperation{"Copy", [] { return kSourceMatrix->getCopy(); }, 6},
        MakingOperation{"Inverse", [] { return kSourceMatrix->getInverse(); }, 6},
        MakingOperation{"AffineInverse", [] { return kAffineSource->getInverse(); }, 6},
        MakingOperation{"Rotation", [] { return Matrix::getRotation(0.5, 1, 2, 3); }, 6},
        MakingOperation{"Frustum", [] { return Matrix::getFrustum(-1, 1, -1, 1, 1, 2); }, 6},
        MakingOperation{"Perspective", [] { return Matrix::getPerspective(1, 1, 1, 2); }, 6},
        MakingOperation{"Orthographic", [] { return Matrix::getOrthographic(-1, 1, -1, 1, 1, 2); },
                        6},
        MakingOperation{"LookAt", [] { return Matrix::getLookAt(1, 2, 3, 0, 0, 0, 0, 1, 0); }, 6},
        MakingOperation{"StackProduct", [] { return stackMatrix::getProduct(kTwoMatrices); }, 6},
        MakingOperation{"FromColumnMajor", [] { return Matrix::getFromColumnMajor(kColumnMajor); },
                        6},
        MakingOperation{"NormalMatrix", [] { return kAffineSource->getNormalMatrix(); }, 6},
        MakingOperation{
            "ReversedInfinitePerspective",
            [] { return Matrix::getPerspective(1, 1, 1, HUGE_VAL, Matrix::ClipDepth::oneToZero); },
            6}),
    [](const ::testing::TestParamInfo<MakingOperation>& operation) {
      // gtest appends this string to the test name, so a failure reports, for example,
      // Operations/AllocationFailureInMaking.ThrowsAndLosesNothing/Inverse; the names therefore
      // use only letters.
      return std::string(operation.param.name);
    });

// A call expected to be refused: it must return nullptr, allocate nothing and print nothing.
struct DegenerateCall {
  const char* name;
  std::function<Matrix*()> call;
};

// Its name, for failure messages (the bytes gtest would print include padding).
void PrintTo(const DegenerateCall& value, std::ostream* out) { *out << value.name; }

class Degenerate : public ::testing::TestWithParam<DegenerateCall> {};

// Refusals are checked before any work, so a refusing call costs neither memory nor output.
TEST_P(Degenerate, GivesNullAllocatesNothingAndPrintsNothing) {
  // Anything the call writes to std::cout is captured and must be empty at the end.
  CoutCapture capture;
  const long before = liveBlockCount;
  long allocations = 0;
  Matrix* result = nullptr;
  {
    // A countdown of one million never runs out in practice, so nothing fails. The drop in the
    // countdown is the number of allocations made: two allocations leave 999,998, giving 2.
    FailingAllocation counting(1'000'000);
    result = GetParam().call();
    // Read inside the scope, because the destructor sets the countdown back to -1.
    allocations = 1'000'000 - allocationsBeforeFailure;
  }
  // Pointers are compared, so any non-null result fails even if its entries look degenerate.
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(liveBlockCount, before);
  EXPECT_EQ(capture.text(), "");
  // Deleting null does nothing, but a wrongly returned matrix is freed here, so it does not remain
  // as a live block.
  delete result;
}

// std::acos(-1.0) is the double nearest pi. PerspectiveFovPi passes exactly this value, and
// PerspectiveFovOverPi passes 4, which is above it.
const double kPi = std::acos(-1.0);

// Singular or not finite, made once for the whole run.
Matrix* const kZero = new Matrix();
// Rows 0 and 2 are equal, so the determinant is exactly zero.
Matrix* const kRepeatedRow = new Matrix({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {9, 1, 2, 3}});
// The last row is 0 0 0 1 and row 1 is twice row 0, so the upper-left three-by-three block is
// singular.
Matrix* const kSingularAffine =
    new Matrix({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}});
// The NaN sits in the last column of a matrix whose last row is 0 0 0 1.
Matrix* const kWithNaN = new Matrix({{1, 0, 0, NAN}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
// The last row is 0 0 1 1, not 0 0 0 1, and one diagonal entry is negative infinity.
Matrix* const kWithInfinity =
    new Matrix({{1, 0, 0, 0}, {0, -HUGE_VAL, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}});
// The affine and the general inverse take different paths to their checks.
Matrix* const kAffineWithInfinity =
    new Matrix({{1, 0, 0, 0}, {0, 1, HUGE_VAL, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
// The NaN is in the bottom row, so this matrix's last row is not 0 0 0 1.
Matrix* const kGeneralWithNaN =
    new Matrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {NAN, 0, 1, 1}});

// Cases cover each builder's bounds, including signed zeros; for example, -0.0 and 0 compare
// equal, so OrthographicLeftIsRight must be refused.
INSTANTIATE_TEST_SUITE_P(
    Calls, Degenerate,
    ::testing::Values(
        DegenerateCall{"InverseOfZero", [] { return kZero->getInverse(); }},
        DegenerateCall{"InverseOfRepeatedRow", [] { return kRepeatedRow->getInverse(); }},
        DegenerateCall{"InverseOfSingularAffine", [] { return kSingularAffine->getInverse(); }},
        DegenerateCall{"InverseWithNaN", [] { return kWithNaN->getInverse(); }},
        DegenerateCall{"InverseWithInfinity", [] { return kWithInfinity->getInverse(); }},
        DegenerateCall{"AffineInverseWithInfinity",
                       [] { return kAffineWithInfinity->getInverse(); }},
        DegenerateCall{"GeneralInverseWithNaN", [] { return kGeneralWithNaN->getInverse(); }},
        DegenerateCall{"RotationAboutZeroAxis", [] { return Matrix::getRotation(1, 0, 0, 0); }},
        DegenerateCall{"RotationAboutNegativeZeroAxis",
                       [] { return Matrix::getRotation(1, -0.0, 0, -0.0); }},
        DegenerateCall{"FrustumLeftIsRight", [] { return Matrix::getFrustum(1, 1, -1, 1, 1, 2); }},
        DegenerateCall{"FrustumBottomIsTop", [] { return Matrix::getFrustum(-1, 1, 2, 2, 1, 2); }},
        DegenerateCall{"FrustumNearZero", [] { return Matrix::getFrustum(-1, 1, -1, 1, 0, 2); }},
        DegenerateCall{"FrustumNearNegative",
                       [] { return Matrix::getFrustum(-1, 1, -1, 1, -1, 2); }},
        DegenerateCall{"FrustumFarZero", [] { return Matrix::getFrustum(-1, 1, -1, 1, 1, -0.0); }},
        DegenerateCall{"FrustumFarNegative",
                       [] { return Matrix::getFrustum(-1, 1, -1, 1, 1, -2); }},
        DegenerateCall{"FrustumNearIsFar", [] { return Matrix::getFrustum(-1, 1, -1, 1, 2, 2); }},
        DegenerateCall{"PerspectiveFovZero", [] { return Matrix::getPerspective(0, 1, 1, 2); }},
        DegenerateCall{"PerspectiveFovNegative",
                       [] { return Matrix::getPerspective(-1, 1, 1, 2); }},
        DegenerateCall{"PerspectiveFovPi", [] { return Matrix::getPerspective(kPi, 1, 1, 2); }},
        DegenerateCall{"PerspectiveFovOverPi", [] { return Matrix::getPerspective(4, 1, 1, 2); }},
        DegenerateCall{"PerspectiveAspectZero", [] { return Matrix::getPerspective(1, 0, 1, 2); }},
        DegenerateCall{"PerspectiveAspectNegative",
                       [] { return Matrix::getPerspective(1, -1, 1, 2); }},
        DegenerateCall{"PerspectiveNearZero", [] { return Matrix::getPerspective(1, 1, 0, 2); }},
        DegenerateCall{"PerspectiveNearNegative",
                       [] { return Matrix::getPerspective(1, 1, -1, 2); }},
        DegenerateCall{"PerspectiveFarZero", [] { return Matrix::getPerspective(1, 1, 1, 0); }},
        DegenerateCall{"PerspectiveFarNegative",
                       [] { return Matrix::getPerspective(1, 1, 1, -2); }},
        DegenerateCall{"PerspectiveNearIsFar", [] { return Matrix::getPerspective(1, 1, 3, 3); }},
        DegenerateCall{"OrthographicLeftIsRight",
                       [] { return Matrix::getOrthographic(-0.0, 0, -1, 1, 1, 2); }},
        DegenerateCall{"OrthographicBottomIsTop",
                       [] { return Matrix::getOrthographic(-1, 1, 5, 5, 1, 2); }},
        DegenerateCall{"OrthographicNearIsFar",
                       [] { return Matrix::getOrthographic(-1, 1, -1, 1, -3, -3); }},
        DegenerateCall{"LookAtEyeIsCenter",
                       [] { return Matrix::getLookAt(1, 2, 3, 1, 2, 3, 0, 1, 0); }},
        DegenerateCall{"LookAtUpIsZero",
                       [] { return Matrix::getLookAt(0, 0, 0, 0, 0, -1, 0, 0, 0); }},
        DegenerateCall{"LookAtUpAlongTheView",
                       [] { return Matrix::getLookAt(0, 0, 0, 1, 2, 3, 3, 6, 9); }},
        DegenerateCall{"LookAtUpAgainstTheView",
                       [] { return Matrix::getLookAt(1, 1, 1, 2, 3, 4, -0.5, -1, -1.5); }},
        DegenerateCall{
            "LookAtTinyUpAlongAHugeView",
            [] { return Matrix::getLookAt(0, 0, 0, 1e300, 0, -1e300, 1e-310, 0, -1e-310); }},
        DegenerateCall{"StackProductWithNullEntry",
                       [] { return stackMatrix::getProduct(kWithNullEntry); }},
        DegenerateCall{"NormalMatrixOfSingular", [] { return kSingularAffine->getNormalMatrix(); }},
        DegenerateCall{"NormalMatrixWithInfinity", [] { return kWithInfinity->getNormalMatrix(); }},
        DegenerateCall{
            "ZeroToOneFrustumNearZero",
            [] { return Matrix::getFrustum(-1, 1, -1, 1, 0, 2, Matrix::ClipDepth::zeroToOne); }},
        DegenerateCall{
            "ReversedPerspectiveNearIsFar",
            [] { return Matrix::getPerspective(1, 1, 2, 2, Matrix::ClipDepth::oneToZero); }},
        DegenerateCall{"OrthographicOutsideTheDepthRanges",
                       [] {
                         // An integer cast to ClipDepth that the case name places outside the
                         // depth ranges; the builder must refuse it like any other degenerate
                         // argument.
                         return Matrix::getOrthographic(-1, 1, -1, 1, 1, 2,
                                                        static_cast<Matrix::ClipDepth>(7));
                       }}),
    [](const ::testing::TestParamInfo<DegenerateCall>& c) { return std::string(c.param.name); });

// A failure planted at each of the constructor's allocations, including those of the partly made
// bottom identity, must free every block made before it.
TEST(AllocationFailure, StackConstructionThrowsAndLosesNothing) {
  const long needed = sweepUntilComplete([](long allowed) {
    const long before = liveBlockCount;
    stackMatrix* stack = nullptr;
    try {
      FailingAllocation failing(allowed);
      // The stackMatrix is created inside the scope, so its node, its identity and the stack
      // object all count toward `needed`.
      stack = new stackMatrix();
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
      return false;
    }
    delete stack;
    // The bottom identity was never handed out, so it went with the stack.
    EXPECT_EQ(liveBlockCount, before);
    return true;
  });
  EXPECT_EQ(needed, 8);  // identity (6), node, stack object
}

// The stack and its first push are made before the FailingAllocation, so only the second push's
// allocations are failed.
TEST(AllocationFailure, PushThrowsAndLeavesTheStackAsItWas) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  sweepUntilComplete([&](long allowed) {
    stackMatrix stack;
    stack.push(a.get());
    const long before = liveBlockCount;
    try {
      FailingAllocation failing(allowed);
      stack.push(b.get());
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before);
      EXPECT_EQ(stack.getHeight(), 1);
      // After the failed push, the top is still the first matrix, so no half-linked entry was left
      // behind.
      EXPECT_EQ(stack.pull(), a.get());
      return false;
    }
    EXPECT_EQ(stack.getHeight(), 2);
    return true;
  });
}

// The product and any scratch blocks are failed in turn; the stack must keep both entries in their
// order.
TEST(AllocationFailure, ConcatenateThrowsAndLeavesTheStackAsItWas) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  sweepUntilComplete([&](long allowed) {
    stackMatrix stack;
    stack.push(a.get());
    stack.push(b.get());
    const long before = liveBlockCount;
    Matrix* product = nullptr;
    try {
      FailingAllocation failing(allowed);
      product = stackMatrix::concatenate(&stack);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before);
      EXPECT_EQ(stack.getHeight(), 2);
      // Pulls return the top first, so b comes back before a.
      EXPECT_EQ(stack.pull(), b.get());
      EXPECT_EQ(stack.pull(), a.get());
      return false;
    }
    EXPECT_TRUE(entriesAre(*product, kAB));
    // A successful concatenate leaves the stack empty: height 0, with no bottom counted.
    EXPECT_EQ(stack.getHeight(), 0);
    delete product;
    return true;
  });
}

// A failure planted at each of the copy constructor's five allocations in
// turn: bad_alloc, nothing lost, the source as it was.
TEST(AllocationFailure, CopyConstructionThrowsAndLosesNothing) {
  const Matrix source(kTableA);
  const long needed = sweepUntilComplete([&](long allowed) {
    const long before = liveBlockCount;
    try {
      FailingAllocation failing(allowed);
      // The copy lives inside the try block, so on success it is destroyed before the count is
      // checked again.
      Matrix copy(source);
      EXPECT_EQ(liveBlockCount, before + 5) << "a table and four rows";
      EXPECT_TRUE(entriesAre(copy, kTableA));
      // Changing the copy while the source keeps kTableA shows that the two share no rows.
      copy.setPosition(0, 0, -1.0);
      EXPECT_TRUE(entriesAre(source, kTableA));
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
      EXPECT_TRUE(entriesAre(source, kTableA));
      return false;
    }
    EXPECT_EQ(liveBlockCount, before);
    return true;
  });
  EXPECT_EQ(needed, 5);
}

// Assignment writes into the target's own rows: with every allocation
// failing it still completes, allocating nothing; self-assignment too.
TEST(AllocationFailure, AssignmentAllocatesNothingSoCannotFail) {
  const Matrix source(kTableB);
  Matrix target(kTableA);
  // The first attempt, with zero allocations allowed, already completes, so the sweep returns 0.
  const long needed = sweepUntilComplete([&](long allowed) {
    const long before = liveBlockCount;
    {
      FailingAllocation failing(allowed);
      target = source;
      // Assigning through a reference to the target itself makes the second assignment a
      // self-assignment.
      const Matrix& same = target;
      target = same;
    }
    EXPECT_EQ(liveBlockCount, before);
    EXPECT_TRUE(entriesAre(target, kTableB));
    return true;
  });
  EXPECT_EQ(needed, 0);
}

// A vector of matrices copied with a failure planted at each allocation (its
// buffer, then five for each matrix): bad_alloc, every matrix copied so far
// released again, the source vector as it was.
TEST(AllocationFailure, CopyingAVectorOfMatricesThrowsAndLosesNothing) {
  // The three source matrices are made here, outside any FailingAllocation, so their blocks are
  // part of every baseline.
  const std::vector<Matrix> source = {Matrix(kTableA), Matrix(kTableB), Matrix(kIdentity)};
  const long needed = sweepUntilComplete([&](long allowed) {
    const long before = liveBlockCount;
    try {
      FailingAllocation failing(allowed);
      std::vector<Matrix> copy(source);
      EXPECT_TRUE(entriesAre(copy[2], kIdentity));
      copy[0].setPosition(0, 0, -1.0);
      EXPECT_TRUE(entriesAre(source[0], kTableA));
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
      EXPECT_TRUE(entriesAre(source[0], kTableA));
      EXPECT_TRUE(entriesAre(source[1], kTableB));
      return false;
    }
    EXPECT_EQ(liveBlockCount, before);
    return true;
  });
  // 1 vector buffer + 3 matrices × 5 blocks = 16.
  EXPECT_EQ(needed, 16);
}

// Ten pushes, a pull, a concatenate whose product is deleted at once, and one more push.
// Destroying the stack must then free every node and its unreturned bottom identity. The pushed
// matrix belongs to `a`, not to the stack.
TEST(StackOwnership, AStackThatNeverUnderflowsReleasesEverythingItMade) {
  MatrixPtr a = makeMatrix(kTableA);
  const long before = liveBlockCount;
  {
    stackMatrix stack;
    for (int i = 0; i < 10; ++i) {
      stack.push(a.get());
    }
    stack.pull();
    delete stackMatrix::concatenate(&stack);
    stack.push(a.get());
  }
  EXPECT_EQ(liveBlockCount, before);
}

TEST(StackOwnership, APushAfterAPullOrAConcatenateAllocatesNothing) {
  // A pulled node is kept for the next push, so a long-lived stack does not
  // grow with each push and pull, and such a push cannot throw.
  MatrixPtr a = makeMatrix(kTableA);
  stackMatrix stack;
  stack.push(a.get());
  stack.push(a.get());
  stack.pull();
  // Measured after the pull, so the count includes the kept node.
  const long before = liveBlockCount;
  {
    // With the countdown at 0, any allocation would throw, so the push must reuse the kept node.
    FailingAllocation failing(0);
    stack.push(a.get());
  }
  EXPECT_EQ(liveBlockCount, before);
  EXPECT_EQ(stack.getHeight(), 2);

  // The product is taken into a MatrixPtr and stays allocated, so the new baseline includes its
  // six blocks.
  MatrixPtr product(stackMatrix::concatenate(&stack));
  const long afterConcatenate = liveBlockCount;
  {
    // Both pushes succeed with no allocation: concatenate emptied two entries and kept both nodes.
    FailingAllocation failing(0);
    stack.push(a.get());
    stack.push(a.get());
  }
  EXPECT_EQ(liveBlockCount, afterConcatenate);
  EXPECT_EQ(stack.getHeight(), 2);
}

TEST(StackOwnership, AHandedOutBottomIdentityOutlivesItsStack) {
  const long before = liveBlockCount;
  Matrix* bottom = nullptr;
  {
    stackMatrix stack;
    CoutCapture capture;
    // Pulling from an empty stack hands out its bottom identity; the capture keeps the underflow
    // warning off the test output.
    bottom = stack.pull();
  }
  // Six blocks outlive the stack's scope: the handed-out identity now belongs to the caller.
  EXPECT_EQ(liveBlockCount, before + 6);
  EXPECT_TRUE(entriesAre(*bottom, kIdentity));
  delete bottom;
  EXPECT_EQ(liveBlockCount, before);
}

// How many allocations a call makes, counted by making the millionth fail.
template <typename Call>
long allocationsOf(Call call) {
  // Counting the same way as the Degenerate test. Because the countdown is global, the call must
  // run on this thread for its allocations to be counted.
  FailingAllocation counting(1'000'000);
  call();
  return 1'000'000 - allocationsBeforeFailure;
}

TEST(InPlace, AFrameOfASceneUpdateAllocatesNothing) {
  // 10,000 nodes in a 4-ary tree (node i's parent is (i - 1) / 4, node 0's
  // the scene's root), every one animated: local = T x R(axis) x S, world =
  // parent's world x local, and 16 floats out for the GPU. Every matrix is
  // made before the frame; the stack product into a matrix reads a camera
  // chain as a frame would.
  constexpr std::size_t kNodes = 10'000;
  // Every matrix, vector and the out buffer are made before counting starts; only the frame inside
  // allocationsOf is measured.
  MatrixPtr root(Matrix::getIdentity());
  MatrixPtr local = std::make_unique<Matrix>();
  std::vector<MatrixPtr> world;
  for (std::size_t i = 0; i < kNodes; ++i) {
    world.push_back(std::make_unique<Matrix>());
  }
  MatrixPtr lens(Matrix::getPerspective(1.0, 1.5, 0.1, 100.0));
  MatrixPtr view(Matrix::getLookAt(4, 3, 5, 0, 0, 0, 0, 1, 0));
  MatrixPtr camera = std::make_unique<Matrix>();
  MatrixPtr normal = std::make_unique<Matrix>();
  stackMatrix cameraChain;
  cameraChain.push(lens.get());
  cameraChain.push(view.get());
  std::vector<std::array<float, 16>> out(kNodes);
  const double time = 0.25;
  bool allWritten = true;
  const long allocations = allocationsOf([&] {
    // Overwritten by the loop unless the camera product fails; the loop's own results are combined
    // with && below.
    allWritten = stackMatrix::getProduct(&cameraChain, camera.get());
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double x = static_cast<double>(i);
      const double translation[3] = {1.0, 0.5 * x, -2.0};
      const double axis[3] = {1.0, x, 0.5};
      const double scale[3] = {0.9, 1.0, 1.1};
      // Node 1 to 4 take node 0, 5 to 8 take node 1, and node 9 takes node 2. A parent's index is
      // always lower, so its world matrix is already this frame's.
      const Matrix* parent = i == 0 ? root.get() : world[(i - 1) / 4].get();
      // allWritten comes last in the && chain, so one refusal does not stop later nodes from being
      // posed. Within a node, setProduct runs only if setPose succeeded.
      allWritten = local->setPose(translation, time * (1.0 + x / 100), axis, scale) &&
                   world[i]->setProduct(parent, local.get()) &&
                   normal->setNormalMatrix(world[i].get()) && allWritten;
      // Written for every node regardless of the results above, as a frame would upload it.
      world[i]->copyColumnMajor(out[i]);
    }
  });
  EXPECT_TRUE(allWritten);
  EXPECT_EQ(allocations, 0);
}

TEST(InPlace, AFrameOfManyMatrixCallsAllocatesNothing) {
  // A glTF scene of 10,000 nodes, each node's parent an earlier one or none:
  // the local poses from float arrays, the world matrices over them in
  // place, 16 floats out per node, and the products of every world matrix
  // with a camera; then each call once more with an argument it refuses.
  constexpr std::size_t kNodes = 10'000;
  std::vector<MatrixPtr> owned;
  std::vector<Matrix*> nodes;
  std::vector<Matrix*> clipped;
  std::vector<const Matrix*> cameras;
  MatrixPtr camera(Matrix::getPerspective(1.0, 1.5, 0.1, 100.0));
  std::vector<float> translations;
  std::vector<float> rotations;
  std::vector<float> scales;
  std::vector<std::int32_t> parents;
  for (std::size_t i = 0; i < kNodes; ++i) {
    owned.push_back(std::make_unique<Matrix>());
    nodes.push_back(owned.back().get());
    owned.push_back(std::make_unique<Matrix>());
    clipped.push_back(owned.back().get());
    cameras.push_back(camera.get());
    const auto x = static_cast<float>(i);
    translations.insert(translations.end(), {1.0F, 0.5F * x, -2.0F});
    // The quaternion (0, 0.6, 0, 0.8) has squared norm 0.36 + 0.64 = 1.
    rotations.insert(rotations.end(), {0.0F, 0.6F, 0.0F, 0.8F});
    scales.insert(scales.end(), {0.9F, 1.0F, 1.1F});
    // Every seventh node is a root; node i otherwise takes i / 2, which is lower than i for i ≥ 1.
    // For example, 9 gives 4, and 14 is a root.
    parents.push_back(i % 7 == 0 ? -1 : static_cast<std::int32_t>(i / 2));
  }
  std::vector<float> out(16 * kNodes);
  // These point at the same matrices as `nodes`, through const pointers: setWorldMatrices reads
  // parents' results from the very objects it writes.
  std::vector<const Matrix*> world(nodes.begin(), nodes.end());
  bool allWritten = true;
  bool anyRefusalTaken = false;
  const long allocations = allocationsOf([&] {
    // The && chain runs each batch only if the one before wrote everything.
    allWritten = Matrix::setPoses(nodes.data(), kNodes, translations.data(), rotations.data(),
                                  scales.data()) &&
                 Matrix::setWorldMatrices(nodes.data(), kNodes, world.data(), parents.data()) &&
                 Matrix::copyColumnMajor(world.data(), kNodes, out.data()) &&
                 Matrix::setProducts(clipped.data(), kNodes, cameras.data(), world.data());
    // The last node's quaternion becomes (2, 0.6, 0, 0.8), whose squared norm is 5, not 1;
    // setPoses is expected to refuse it.
    rotations[4 * (kNodes - 1)] = 2.0F;
    // Valid parents run from -1 to kNodes - 1, so kNodes names no node.
    parents[kNodes - 1] = static_cast<std::int32_t>(kNodes);
    // With ||, the second and third calls run only if the one before refused; all three must
    // refuse for the flag to stay false.
    anyRefusalTaken =
        Matrix::setPoses(nodes.data(), kNodes, translations.data(), rotations.data(),
                         scales.data()) ||
        Matrix::setWorldMatrices(nodes.data(), kNodes, world.data(), parents.data()) ||
        Matrix::setProducts(clipped.data(), kNodes, cameras.data(), nullptr);
  });
  EXPECT_TRUE(allWritten);
  EXPECT_FALSE(anyRefusalTaken);
  EXPECT_EQ(allocations, 0);
}

TEST(Scene, FramesAllocateNothingWhetherTheyWriteOrRefuse) {
  // A glTF scene of 10,000 nodes made once (a matrix node among them, and
  // a skin): whole frames from floats and doubles, a changed-node frame,
  // local matrices and joint matrices, then each refused.
  constexpr std::size_t kNodes = 10'000;
  std::vector<std::int32_t> parents;
  std::vector<float> translations;
  std::vector<float> rotations;
  std::vector<float> scales;
  for (std::size_t i = 0; i < kNodes; ++i) {
    parents.push_back(i % 7 == 0 ? -1 : static_cast<std::int32_t>(i / 2));
    const auto x = static_cast<float>(i);
    translations.insert(translations.end(), {1.0F, 0.5F * x, -2.0F});
    rotations.insert(rotations.end(), {0.0F, 0.6F, 0.0F, 0.8F});
    scales.insert(scales.end(), {0.9F, 1.0F, 1.1F});
  }
  const std::vector<double> wideT(translations.begin(), translations.end());
  const std::vector<double> wideR(rotations.begin(), rotations.end());
  const std::vector<double> wideS(scales.begin(), scales.end());
  const std::unique_ptr<Scene> scene(Scene::getScene(parents.data(), kNodes));
  // 9,999 is the last valid node index.
  const std::int32_t joints[3] = {5, 70, 9'999};
  float inverseBinds[48] = {};
  // Setting floats 0, 5, 10 and 15 of each 16-float block puts ones on the diagonal, making three
  // identity matrices.
  for (std::size_t k = 0; k < 3; ++k) {
    inverseBinds[16 * k] = inverseBinds[16 * k + 5] = inverseBinds[16 * k + 10] =
        inverseBinds[16 * k + 15] = 1.0F;
  }
  const std::unique_ptr<Skin> skin(Skin::getSkin(joints, 3, inverseBinds));
  const std::int32_t matrixNode[1] = {3};
  // Node 4 appears twice; the test expects the changed-node frame to accept the repeat.
  const std::int32_t changed[3] = {4, 4, 123};
  const std::int32_t outside[1] = {static_cast<std::int32_t>(kNodes)};
  // All zeros except the last float, 2, which setLocalMatrices must refuse.
  float refusedMatrix[16] = {};
  refusedMatrix[15] = 2.0F;
  std::vector<float> out(16 * kNodes);
  float jointFloats[48];
  bool allWritten = true;
  bool anyRefusalTaken = false;
  const long allocations = allocationsOf([&] {
    // The first call reuses the first 16 floats of inverseBinds, an identity, as node 3's local
    // matrix.
    allWritten =
        scene->setLocalMatrices(matrixNode, 1, inverseBinds) &&
        scene->setPoses(translations.data(), rotations.data(), scales.data(), out.data()) &&
        scene->setPoses(wideT.data(), wideR.data(), wideS.data(), out.data()) &&
        scene->setPoses(translations.data(), rotations.data(), scales.data(), changed, 3,
                        out.data()) &&
        scene->copyJointMatrices(skin.get(), jointFloats);
    // As in the test above, the last quaternion's squared norm becomes 5, so the whole-frame
    // setPoses must refuse.
    rotations[4 * (kNodes - 1)] = 2.0F;
    anyRefusalTaken =
        scene->setLocalMatrices(matrixNode, 1, refusedMatrix) ||
        scene->setPoses(translations.data(), rotations.data(), scales.data(), out.data()) ||
        scene->setPoses(translations.data(), rotations.data(), scales.data(), outside, 1,
                        out.data()) ||
        scene->copyJointMatrices(nullptr, jointFloats);
  });
  EXPECT_TRUE(allWritten);
  EXPECT_FALSE(anyRefusalTaken);
  EXPECT_EQ(allocations, 0);
}

TEST(AllocationFailure, SceneAndSkinConstructionThrowsAndLosesNothing) {
  const std::int32_t parents[5] = {3, -1, 1, 1, -1};
  const std::size_t offsets[6] = {0, 2, 2, 3, 3, 3};
  const std::int32_t children[3] = {2, 3, 0};
  const std::int32_t joints[2] = {0, 4};
  const float inverseBinds[32] = {};
  // Each maker deletes what it gets, so a completed attempt must return the count to its baseline;
  // a null result would pass through delete harmlessly.
  const std::function<void()> makers[] = {
      [&] { delete Scene::getScene(parents, 5); },
      [&] { delete Scene::getSceneFromChildren(offsets, children, 5); },
      [&] { delete Skin::getSkin(joints, 2, inverseBinds); },
  };
  for (const auto& make : makers) {
    const long needed = sweepUntilComplete([&make](long allowed) {
      const long before = liveBlockCount;
      try {
        FailingAllocation failing(allowed);
        make();
      } catch (const std::bad_alloc&) {
        EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
        return false;
      }
      EXPECT_EQ(liveBlockCount, before);
      return true;
    });
    // Each maker allocates at least once, so a failure was planted at least once.
    EXPECT_GT(needed, 0);
  }
}

TEST(InPlace, NoInPlaceOperationAllocatesWhetherItWritesOrRefuses) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr target = makeMatrix(kTableB);
  MatrixPtr singular = makeMatrix({{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  MatrixPtr posed(Matrix::getRotation(0.5, 1, 2, 3));
  stackMatrix stack;
  stack.push(a.get());
  stackMatrix withNull;
  withNull.push(nullptr);
  const double t[3] = {1, 2, 3};
  const double axis[3] = {0, 1, 1};
  const double zeroAxis[3] = {0, 0, 0};
  const double s[3] = {2, 2, 2};
  const double keys[2][4] = {{0, 0, 0, 1}, {0.6, 0, 0, 0.8}};
  const double zeroKey[4] = {0, 0, 0, 0};
  double blend[4] = {};
  // `writes` is the result the call must return; each call must allocate nothing either way.
  struct Call {
    std::function<bool()> call;
    bool writes;
  };
  const Call calls[] = {
      {[&] { return target->setProduct(a.get(), target.get()); }, true},
      {[&] { return target->setProduct(nullptr, a.get()); }, false},
      {[&] { return target->setPose(t, 0.5, axis, s); }, true},
      {[&] { return target->setPose(t, 0.5, zeroAxis, s); }, false},
      {[&] { return target->setInterpolated(posed.get(), target.get(), 0.25); }, true},
      {[&] { return target->setInterpolated(a.get(), posed.get(), 0.25); }, false},
      {[&] { return target->setNormalMatrix(a.get()); }, true},
      {[&] { return target->setNormalMatrix(singular.get()); }, false},
      {[&] { return stackMatrix::getProduct(&stack, target.get()); }, true},
      {[&] { return stackMatrix::getProduct(nullptr, target.get()); }, true},
      {[&] { return stackMatrix::getProduct(&withNull, target.get()); }, false},
      {[&] { return Matrix::interpolateQuaternion(keys[0], keys[1], 0.3, blend); }, true},
      {[&] { return Matrix::interpolateQuaternion(keys[0], zeroKey, 0.3, blend); }, false},
  };
  int number = 0;
  for (const Call& c : calls) {
    // Starting from the opposite of the expected value means a call that never ran, or never
    // assigned, fails the comparison.
    bool result = !c.writes;
    EXPECT_EQ(allocationsOf([&] { result = c.call(); }), 0) << "call " << number;
    EXPECT_EQ(result, c.writes) << "call " << number;
    ++number;
  }
}

// An animation made while allocations fail: std::bad_alloc, nothing kept;
// refused keys keep nothing either. Sampling it, frame after frame and
// jumping back, and refusing a frame, allocate nothing.
TEST(AnimationAllocation, MakingThrowsAndLosesNothingSamplingAllocatesNothing) {
  const float times[] = {0.0F, 0.5F, 1.0F};
  // Nine floats for three keys of three values each; `turns` holds three keys of four.
  const float moves[] = {0, 0, 0, 1, 2, 3, 4, 5, 6};
  const float turns[] = {0, 0, 0, 1, 0, 0.6F, 0, 0.8F, 1, 0, 0, 0};
  const Animation::Sampler samplers[] = {
      {times, 3, moves, Animation::Interpolation::linear},
      {times, 3, turns, Animation::Interpolation::linear},
  };
  const Animation::Channel channels[] = {{0, 1, Animation::Path::translation},
                                         {1, 0, Animation::Path::rotation},
                                         {0, 0, Animation::Path::scale}};
  const long needed = sweepUntilComplete([&](long allowed) {
    const long before = liveBlockCount;
    Animation* made = nullptr;
    try {
      FailingAllocation failing(allowed);
      // Failures are planted at each allocation getAnimation makes; whichever one fails, nothing
      // made before it may remain.
      made = Animation::getAnimation(samplers, 2, channels, 3);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(liveBlockCount, before) << "after failing allocation " << allowed;
      return false;
    }
    EXPECT_NE(made, nullptr);
    delete made;
    EXPECT_EQ(liveBlockCount, before);
    return true;
  });
  EXPECT_GT(needed, 0);
  const long before = liveBlockCount;
  const Animation::Channel twice[] = {{0, 1, Animation::Path::translation},
                                      {0, 1, Animation::Path::translation}};
  // The same channel listed twice is refused with nullptr, and the refusal leaves no block behind.
  EXPECT_EQ(Animation::getAnimation(samplers, 2, twice, 2), nullptr);
  EXPECT_EQ(liveBlockCount, before);

  const std::unique_ptr<Animation> animation(Animation::getAnimation(samplers, 2, channels, 3));
  ASSERT_NE(animation, nullptr);
  float t[6];
  float r[8];
  float s[6];
  std::int32_t written[3];
  std::size_t count = 0;
  // The baseline includes the animation just made, which stays alive for the sampling below.
  const long held = liveBlockCount;
  // The countdown stays at zero until the end of the test, so any allocation during sampling would
  // throw.
  FailingAllocation noneAllowed(0);
  // The times cover before the first key, forward steps, a jump back from 0.6 to 0.3, the last key
  // and beyond it; all are accepted.
  for (const double time : {-1.0, 0.1, 0.2, 0.6, 0.3, 1.0, 7.0}) {
    EXPECT_TRUE(animation->sample(time, t, r, s, written, &count));
  }
  // A NaN time is refused, and the refusal allocates nothing either.
  EXPECT_FALSE(animation->sample(std::nan(""), t, r, s, written, &count));
  EXPECT_EQ(liveBlockCount, held);
}

}  // namespace
