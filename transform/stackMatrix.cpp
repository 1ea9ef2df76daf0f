#include "transform/stackMatrix.h"

#include <iostream>
#include <limits>
#include <memory>

#include "transform/productKernel.h"

namespace {

void releaseChain(stackNode* node) {
  while (node != nullptr) {
    stackNode* below = node->below;
    delete node;
    node = below;
  }
}

}  // namespace

stackMatrix::stackMatrix() : level(0), top(nullptr), spare(nullptr), bottomHandedOut(false) {
  std::unique_ptr<Matrix> bottomIdentity(Matrix::getIdentity());
  top = new stackNode{nullptr, nullptr};
  top->item = bottomIdentity.release();
}

stackMatrix::~stackMatrix() {
  stackNode* node = top;
  while (node != nullptr) {
    stackNode* below = node->below;
    if (below == nullptr && !bottomHandedOut) {
      delete node->item;
    }
    delete node;
    node = below;
  }
  releaseChain(spare);
}

int stackMatrix::getHeight() const { return level; }

void stackMatrix::push(Matrix* m) {
  if (m == nullptr || level == std::numeric_limits<int>::max()) {
    return;
  }
  stackNode* node = spare;
  if (node != nullptr) {
    spare = node->below;
  } else {
    node = new stackNode;
  }
  node->item = m;
  node->below = top;
  top = node;
  ++level;
}

Matrix* stackMatrix::pull() {
  if (level == 0) {
    std::cout << '\n' << "Warning: Underflow";
    bottomHandedOut = true;
    return top->item;
  }
  stackNode* node = top;
  top = node->below;
  --level;
  node->below = spare;
  spare = node;
  return node->item;
}

Matrix* stackMatrix::concatenate(stackMatrix* stack) {
  if (stack == nullptr) {
    return Matrix::getIdentity();
  }
  // Same result as pulling M and forming M x accumulator until the stack is
  // empty, but with the running product in local storage and one allocation
  // for the result. The stack is emptied only once that allocation has
  // succeeded, so bad_alloc leaves it untouched.
  transform_detail::Table accumulator = {
      {1.0, 0.0, 0.0, 0.0},
      {0.0, 1.0, 0.0, 0.0},
      {0.0, 0.0, 1.0, 0.0},
      {0.0, 0.0, 0.0, 1.0},
  };
  stackNode* lowestEntry = nullptr;
  for (stackNode* node = stack->top; node->below != nullptr; node = node->below) {
    transform_detail::Table product;
    transform_detail::multiplyInto(node->item->getContent(), accumulator, product);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        accumulator[r][c] = product[r][c];
      }
    }
    lowestEntry = node;
  }
  Matrix* result = new Matrix(accumulator);
  if (lowestEntry != nullptr) {
    stackNode* bottom = lowestEntry->below;
    lowestEntry->below = stack->spare;
    stack->spare = stack->top;
    stack->top = bottom;
    stack->level = 0;
  }
  return result;
}
