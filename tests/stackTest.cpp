#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

using namespace testing_support;

namespace {

const char kUnderflow[] = "\nWarning: Underflow";

TEST(StackPull, UnderflowWarnsWithoutLineEndOrFlushAndReturnsTheBottomIdentity) {
  Matrix* bottom = nullptr;
  {
    stackMatrix stack;
    CoutCapture capture;
    bottom = stack.pull();
    EXPECT_EQ(capture.text(), kUnderflow);
    EXPECT_EQ(capture.flushes(), 0);
    EXPECT_EQ(stack.getHeight(), 0);
    EXPECT_TRUE(entriesAre(*bottom, kIdentity));

    EXPECT_EQ(stack.pull(), bottom);
    EXPECT_EQ(capture.text(), std::string(kUnderflow) + kUnderflow);
    EXPECT_EQ(stack.getHeight(), 0);
  }
  // Once handed out, the bottom identity outlives its stack; it is ours now.
  EXPECT_TRUE(entriesAre(*bottom, kIdentity));
  delete bottom;
}

// The two safe ways to live with the bottom identity: never take it out, or
// keep the stack alive while it is used and delete it only after the stack.
TEST(StackPull, SafePatternsForTheBottomIdentity) {
  MatrixPtr a = makeMatrix(kTableA);
  CoutCapture capture;
  {
    stackMatrix stack;
    stack.push(a.get());
    stack.push(a.get());
    int pulled = 0;
    while (stack.getHeight() > 0) {
      EXPECT_EQ(stack.pull(), a.get());
      ++pulled;
    }
    EXPECT_EQ(pulled, 2);
    EXPECT_EQ(capture.text(), "");
  }  // never underflowed: the stack released its identity itself

  Matrix* bottom = nullptr;
  {
    stackMatrix stack;
    bottom = stack.pull();
    bottom->setPosition(0, 3, 2.0);  // still the stack's: use it, do not delete it
    EXPECT_EQ(stack.pull(), bottom);
    EXPECT_EQ(stack.pull()->getPosition(0, 3), 2.0);
  }
  // The stack is gone, so the identity is ours now, and still valid.
  EXPECT_EQ(bottom->getPosition(0, 3), 2.0);
  delete bottom;
}

TEST(StackPull, AChangedBottomIdentityIsWhatLaterUnderflowsReturn) {
  auto stack = std::make_unique<stackMatrix>();
  CoutCapture capture;
  Matrix* bottom = stack->pull();
  bottom->setPosition(0, 3, 5.0);
  EXPECT_EQ(stack->pull()->getPosition(0, 3), 5.0);
  // concatenate starts from an identity of its own.
  MatrixPtr product(stackMatrix::concatenate(stack.get()));
  EXPECT_TRUE(entriesAre(*product, kIdentity));
  stack.reset();
  delete bottom;
}

TEST(StackPushPull, LastInFirstOutWithHeights) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  stackMatrix stack;
  EXPECT_EQ(stack.getHeight(), 0);
  stack.push(a.get());
  EXPECT_EQ(stack.getHeight(), 1);
  stack.push(b.get());
  EXPECT_EQ(stack.getHeight(), 2);
  EXPECT_EQ(stack.pull(), b.get());
  EXPECT_EQ(stack.getHeight(), 1);
  EXPECT_EQ(stack.pull(), a.get());
  EXPECT_EQ(stack.getHeight(), 0);
  // Pulled nodes are reused by later pushes; the order still holds.
  stack.push(b.get());
  stack.push(a.get());
  stack.push(b.get());
  EXPECT_EQ(stack.pull(), b.get());
  EXPECT_EQ(stack.pull(), a.get());
  EXPECT_EQ(stack.pull(), b.get());
  EXPECT_TRUE(entriesAre(*a, kTableA));
  EXPECT_TRUE(entriesAre(*b, kTableB));
}

TEST(StackNullEntry, IsKeptAndPulledBackSoPushesAndPullsStayPaired) {
  // A builder that failed hands nullptr to push; the pull that goes with it
  // must not take off the matrix below.
  MatrixPtr a = makeMatrix(kTableA);
  stackMatrix stack;
  stack.push(a.get());
  stack.push(nullptr);
  EXPECT_EQ(stack.getHeight(), 2);
  EXPECT_EQ(stack.pull(), nullptr);
  EXPECT_EQ(stack.pull(), a.get());
  EXPECT_EQ(stack.getHeight(), 0);
}

TEST(StackNullEntry, BothProductsAreNullWhileOneIsOnTheStack) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  stackMatrix stack;
  CoutCapture capture;
  stack.push(a.get());
  stack.push(nullptr);
  stack.push(b.get());
  EXPECT_EQ(stackMatrix::getProduct(&stack), nullptr);
  EXPECT_EQ(stack.getHeight(), 3);
  EXPECT_EQ(stack.pull(), b.get());
  EXPECT_EQ(stackMatrix::getProduct(&stack), nullptr);
  EXPECT_EQ(stack.pull(), nullptr);
  MatrixPtr afterPull(stackMatrix::getProduct(&stack));
  ASSERT_NE(afterPull, nullptr);
  EXPECT_TRUE(entriesAre(*afterPull, kTableA));

  // concatenate refuses too, and still empties the stack, null and all.
  stack.push(nullptr);
  stack.push(b.get());
  EXPECT_EQ(stackMatrix::concatenate(&stack), nullptr);
  EXPECT_EQ(stack.getHeight(), 0);
  stack.push(a.get());
  stack.push(b.get());
  MatrixPtr product(stackMatrix::concatenate(&stack));
  ASSERT_NE(product, nullptr);
  EXPECT_TRUE(entriesAre(*product, kAB));
  EXPECT_EQ(capture.text(), "");
}

TEST(StackLifetime, DestroyingAStackLeavesPushedMatricesIntact) {
  MatrixPtr a = makeMatrix(kTableA);
  {
    stackMatrix stack;
    stack.push(a.get());
    stack.push(a.get());
  }
  EXPECT_TRUE(entriesAre(*a, kTableA));
}

TEST(StackConcatenate, EmptyStackGivesANewIdentityAndWritesNothing) {
  auto stack = std::make_unique<stackMatrix>();
  CoutCapture capture;
  MatrixPtr product(stackMatrix::concatenate(stack.get()));
  EXPECT_TRUE(entriesAre(*product, kIdentity));
  EXPECT_EQ(capture.text(), "");
  Matrix* bottom = stack->pull();
  EXPECT_NE(product.get(), bottom);
  stack.reset();
  delete bottom;
}

TEST(StackConcatenate, OneMatrixGivesANewEqualMatrixWithPositiveZeros) {
  MatrixPtr m = makeMatrix({{-0.0, -1, -2, -3}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}});
  stackMatrix stack;
  stack.push(m.get());
  MatrixPtr product(stackMatrix::concatenate(&stack));
  EXPECT_NE(product.get(), m.get());
  EXPECT_TRUE(entriesAre(*product, {{0.0, -1, -2, -3}, {0, 5, 0, 0}, {0, 0, 6, 7}, {1, 1, 0, 1}}));
  EXPECT_TRUE(sameBits(m->getPosition(0, 0), -0.0));
  EXPECT_EQ(stack.getHeight(), 0);
}

TEST(StackConcatenate, FirstPushedIsTheLeftmostFactor) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  stackMatrix stack;
  stack.push(a.get());
  stack.push(b.get());
  CoutCapture capture;
  MatrixPtr product(stackMatrix::concatenate(&stack));
  EXPECT_TRUE(entriesAre(*product, kAB));
  EXPECT_EQ(stack.getHeight(), 0);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(entriesAre(*a, kTableA));
  EXPECT_TRUE(entriesAre(*b, kTableB));
}

TEST(StackConcatenate, SameMatrixTwiceGivesItsSquare) {
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr square(a->multiplyMatrix(a.get()));
  stackMatrix stack;
  stack.push(a.get());
  stack.push(a.get());
  MatrixPtr product(stackMatrix::concatenate(&stack));
  EXPECT_TRUE(entriesAre(*product, {{17, 1, 80, 61}, {0, 25, 0, 0}, {7, 7, 36, 49}, {5, 6, 8, 2}}));
}

TEST(StackConcatenate, EqualsRepeatedProductsFromTheTopDown) {
  // M1 x (M2 x (M3 x I)), bit for bit, also when the stack is used again.
  MatrixPtr a = makeMatrix(kTableA);
  MatrixPtr b = makeMatrix(kTableB);
  MatrixPtr c = makeMatrix({{0.1, 0.2, 0.3, 0.4}, {-1e-3, 7, 1e5, 2}, {3, 1, 4, 1}, {5, 9, 2, 6}});
  MatrixPtr identity(Matrix::getIdentity());
  MatrixPtr cI(c->multiplyMatrix(identity.get()));
  MatrixPtr bcI(b->multiplyMatrix(cI.get()));
  MatrixPtr expected(a->multiplyMatrix(bcI.get()));
  stackMatrix stack;
  for (int round = 0; round < 2; ++round) {
    stack.push(a.get());
    stack.push(b.get());
    stack.push(c.get());
    MatrixPtr product(stackMatrix::concatenate(&stack));
    Table expectedEntries;
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        expectedEntries[r][col] = expected->getPosition(r, col);
      }
    }
    EXPECT_TRUE(entriesAre(*product, expectedEntries)) << "round " << round;
    EXPECT_EQ(stack.getHeight(), 0);
  }
}

TEST(StackConcatenate, EachInexactTermIsRoundedBeforeItIsAdded) {
  // left x (right x I): the product with the identity is exact, so every
  // rounding is in left x right.
  Table expected;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      expected[i][j] = productEntry(kInexactLeft, kInexactRight, i, j);
    }
  }
  MatrixPtr left = makeMatrix(kInexactLeft);
  MatrixPtr right = makeMatrix(kInexactRight);
  stackMatrix stack;
  stack.push(left.get());
  stack.push(right.get());
  MatrixPtr product(stackMatrix::concatenate(&stack));
  EXPECT_TRUE(entriesAre(*product, expected));
}

TEST(StackConcatenate, NullStackGivesANewIdentity) {
  MatrixPtr product(stackMatrix::concatenate(nullptr));
  ASSERT_NE(product, nullptr);
  EXPECT_TRUE(entriesAre(*product, kIdentity));
}

// A depth-first walk over a small tree: at every node the product read
// without emptying the stack must equal, bit for bit, what concatenate gives
// for the same path pushed on a fresh stack.
TEST(StackProduct, ReadMidWalkEqualsConcatenateOfThePathBitForBit) {
  const Table signedZeros = {{-0.0, 1, 0, -0.0}, {0, -0.0, 1, 0}, {1, 0, -0.0, 0}, {0, 0, 0, -0.0}};
  const Table tiny = {{1e-300, 0, 0, 0}, {0, 1e-300, 0, 0}, {0, 0, 1e300, 1}, {0, 0, 0, 1}};
  MatrixPtr nodes[] = {makeMatrix(kInexactLeft), makeMatrix(kInexactRight), makeMatrix(signedZeros),
                       makeMatrix(tiny), makeMatrix(kTableA)};
  // Each row: the node entered, and how many nodes to leave first.
  const struct {
    int node;
    int leaveFirst;
  } walk[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {2, 0}, {3, 0}, {1, 3}, {4, 0}};
  stackMatrix stack;
  std::vector<Matrix*> path;
  CoutCapture capture;
  for (const auto& step : walk) {
    for (int i = 0; i < step.leaveFirst; ++i) {
      EXPECT_EQ(stack.pull(), path.back());
      path.pop_back();
    }
    stack.push(nodes[step.node].get());
    path.push_back(nodes[step.node].get());
    MatrixPtr product(stackMatrix::getProduct(&stack));
    stackMatrix fresh;
    for (Matrix* m : path) {
      fresh.push(m);
    }
    MatrixPtr expected(stackMatrix::concatenate(&fresh));
    Table expectedEntries;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        expectedEntries[r][c] = expected->getPosition(r, c);
      }
    }
    ASSERT_NE(product, nullptr);
    EXPECT_TRUE(entriesAre(*product, expectedEntries)) << "at depth " << path.size();
    EXPECT_EQ(stack.getHeight(), static_cast<int>(path.size()));
  }
  while (!path.empty()) {
    EXPECT_EQ(stack.pull(), path.back());
    path.pop_back();
  }
  EXPECT_EQ(capture.text(), "");
}

TEST(StackProduct, OfAnEmptyOrNullStackIsANewIdentityAndWritesNothing) {
  stackMatrix empty;
  CoutCapture capture;
  for (const stackMatrix* stack :
       {static_cast<const stackMatrix*>(&empty), static_cast<const stackMatrix*>(nullptr)}) {
    MatrixPtr product(stackMatrix::getProduct(stack));
    ASSERT_NE(product, nullptr);
    EXPECT_TRUE(entriesAre(*product, kIdentity));
  }
  EXPECT_EQ(empty.getHeight(), 0);
  EXPECT_EQ(capture.text(), "");
}

// The global names that code written before the namespace uses are the
// library's own types: a missing one fails to compile here.
TEST(GlobalNames, NameTheLibrarysTypes) {
  static_assert(std::is_same<::Matrix, xform::Matrix>::value, "Matrix");
  static_assert(std::is_same<::stackMatrix, xform::stackMatrix>::value, "stackMatrix");
  static_assert(std::is_same<::stackNode, xform::stackNode>::value, "stackNode");
  MatrixPtr move(::Matrix::getTranslation(1, 2, 3));
  const ::stackNode node = {move.get(), nullptr};
  ::stackMatrix stack;
  stack.push(node.item);
  EXPECT_EQ(stack.getHeight(), 1);
  EXPECT_EQ(stack.pull(), move.get());
}

}  // namespace
