// Mirrors of the operations that write into a matrix the caller already
// has: each is compared bit for bit with the operation that returns a new
// matrix, on targets that alias its arguments or sit on a stack, and where
// it refuses, the target must keep every bit. Each reads all its bytes
// first, so the bytes after it decode the same whatever it returns.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace fuzzing {

namespace {

using Bits = std::array<std::uint64_t, 16>;

// Every entry's bits (column by column; copyColumnMajor copies them untouched).
Bits bitsOf(const Matrix& m) {
  std::array<double, 16> entries{};
  m.copyColumnMajor(entries);
  Bits bits{};
  std::memcpy(bits.data(), entries.data(), sizeof bits);
  return bits;
}

// After an in-place call into target: it refused exactly where its
// allocating twin gave nullptr, kept every bit of the target then, and
// otherwise wrote the twin's bits. Returns whether it wrote.
bool matchesTwin(Matrix& target, const Bits& before, bool written, const Matrix* twin,
                 const char* what) {
  check(written == (twin != nullptr), what);
  if (!written) {
    check(bitsOf(target) == before, what);
    return false;
  }
  check(bitsOf(target) == bitsOf(*twin), what);
  return true;
}

// Mostly a small value, a signed zero now and then, sometimes any double:
// poses of any bits rarely describe a finite matrix.
double poseValue(Input& in) {
  const std::uint8_t b = in.byte();
  if (b < 48) {
    return in.anyDouble();
  }
  if (b >= 250) {
    return b % 2 == 0 ? 0.0 : -0.0;
  }
  return (b - 150) / 16.0;
}

}  // namespace

void Harness::setProductInPlace(Input& in, Matrix* target) {
  const Matrix* left = matrices_[in.byte() % kMatrixSlots];
  const Matrix* right = matrices_[in.byte() % kMatrixSlots];
  if (target == nullptr) {
    return;
  }
  const Bits before = bitsOf(*target);
  const bool operands = left != nullptr && right != nullptr;
  const std::unique_ptr<Matrix> twin(operands ? left->multiplyMatrix(right) : nullptr);
  const Entries expected = operands ? modelProduct(model(left), model(right)) : Entries{};
  // The many-matrix forms on copies, aliased as the target is: setProducts
  // of one, and setWorldMatrices of a node and its child (the copy of left,
  // then left x right), each writing nothing where setProduct refuses.
  const std::unique_ptr<Matrix> productCopy(target->getCopy());
  const std::unique_ptr<Matrix> parentCopy(target->getCopy());
  const std::unique_ptr<Matrix> childCopy(target->getCopy());
  const auto asCopy = [&target](const Matrix* operand, const Matrix* copy) {
    return operand == target ? copy : operand;
  };
  Matrix* productOut[1] = {productCopy.get()};
  const Matrix* productLeft[1] = {asCopy(left, productCopy.get())};
  const Matrix* productRight[1] = {asCopy(right, productCopy.get())};
  const bool productsTaken = Matrix::setProducts(productOut, 1, productLeft, productRight);
  Matrix* world[2] = {parentCopy.get(), childCopy.get()};
  const Matrix* local[2] = {left, asCopy(right, childCopy.get())};
  const std::int32_t parents[2] = {-1, 0};
  const bool worldTaken = Matrix::setWorldMatrices(world, 2, local, parents);
  if (matchesTwin(*target, before, target->setProduct(left, right), twin.get(),
                  "setProduct against multiplyMatrix")) {
    model(target) = expected;
    compare(target);
  }
  check(productsTaken == operands, "setProducts takes what setProduct takes");
  const Bits after = bitsOf(*target);
  check(bitsOf(*productCopy) == after, "setProducts gives setProduct's bits, or writes nothing");
  check(worldTaken == operands, "setWorldMatrices takes what setProduct takes");
  check(bitsOf(*childCopy) == after, "setWorldMatrices gives setProduct's bits, or writes nothing");
}

void Harness::setPoseInPlace(Input& in, Matrix* target) {
  double translation[3];
  double axis[3];
  double scale[3];
  for (double& v : translation) {
    v = poseValue(in);
  }
  const double radians = poseValue(in);
  for (double& v : axis) {
    v = poseValue(in);
  }
  for (double& v : scale) {
    v = poseValue(in);
  }
  if (target == nullptr) {
    return;
  }
  // The chain it promises: T x (R x S), each product by multiplyMatrix.
  std::unique_ptr<Matrix> chain;
  const std::unique_ptr<Matrix> rotation(Matrix::getRotation(radians, axis[0], axis[1], axis[2]));
  if (rotation) {
    const std::unique_ptr<Matrix> move(
        Matrix::getTranslation(translation[0], translation[1], translation[2]));
    const std::unique_ptr<Matrix> grow(Matrix::getScale(scale[0], scale[1], scale[2], 0, 0, 0));
    const std::unique_ptr<Matrix> turnGrow(rotation->multiplyMatrix(grow.get()));
    chain.reset(move->multiplyMatrix(turnGrow.get()));
  }
  bool finite = chain != nullptr;
  for (int r = 0; r < 4 && finite; ++r) {
    for (int c = 0; c < 4; ++c) {
      finite = finite && std::isfinite(chain->getPosition(r, c));
    }
  }
  if (!finite) {
    chain.reset();  // setPose refuses where the chain is not finite
  }
  const Bits before = bitsOf(*target);
  if (matchesTwin(*target, before, target->setPose(translation, radians, axis, scale), chain.get(),
                  "setPose against the chain")) {
    model(target) = entriesOf(*chain);
    compare(target);
  }
}

void Harness::setNormalInPlace(Input& in, Matrix* target) {
  const Matrix* source = matrices_[in.byte() % kMatrixSlots];
  if (target == nullptr) {
    return;
  }
  const Bits before = bitsOf(*target);
  const std::unique_ptr<Matrix> twin(source == nullptr ? nullptr : source->getNormalMatrix());
  if (matchesTwin(*target, before, target->setNormalMatrix(source), twin.get(),
                  "setNormalMatrix against getNormalMatrix")) {
    model(target) = entriesOf(*twin);
    compare(target);
  }
}

void Harness::setInterpolatedInPlace(Input& in, Matrix* target) {
  const Matrix* from = matrices_[in.byte() % kMatrixSlots];
  const Matrix* to = matrices_[in.byte() % kMatrixSlots];
  const double t = in.anyDouble();
  if (target == nullptr) {
    return;
  }
  const Bits before = bitsOf(*target);
  const std::unique_ptr<Matrix> twin(Matrix::getInterpolated(from, to, t));
  if (matchesTwin(*target, before, target->setInterpolated(from, to, t), twin.get(),
                  "setInterpolated against getInterpolated")) {
    model(target) = entriesOf(*twin);
    compare(target);
  }
}

void Harness::stackProductInto(Input& in, const StackSlot& s, Matrix* target) {
  const bool nullStack = in.byte() % 8 == 0;
  const stackMatrix* stack = nullStack ? nullptr : s.stack;
  if (target == nullptr) {
    check(!stackMatrix::getProduct(stack, nullptr), "getProduct into nullptr");
    checkHeight(s);
    return;
  }
  const Bits before = bitsOf(*target);
  const std::unique_ptr<Matrix> twin(stackMatrix::getProduct(stack));
  const bool written = stackMatrix::getProduct(stack, target);
  checkHeight(s);  // the stack is left as it was
  if (matchesTwin(*target, before, written, twin.get(), "getProduct into a matrix")) {
    model(target) = nullStack ? identityEntries() : modelChain(s);
    compare(target);
  }
}

}  // namespace fuzzing
