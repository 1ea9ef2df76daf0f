#include "transform/stackMatrix.h"

#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "transform/counting.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"

namespace xform {

namespace {

using detail::Path;
using detail::Table;

constexpr Table kIdentity = {
    {1.0, 0.0, 0.0, 0.0},
    {0.0, 1.0, 0.0, 0.0},
    {0.0, 0.0, 1.0, 0.0},
    {0.0, 0.0, 0.0, 1.0},
};

// acc = M1 x ... x Mn for the matrices from the top node down to the bottom
// node, which takes no part: acc starts as the identity, becomes M x acc for
// each M from the top down, then gets the +0.0 that finishes a chain. Reads
// the nodes and changes none of them. Returns the lowest node
// above the bottom, or nullptr when top is the bottom. Always inlined, so
// each caller below compiles it for its own target. Nothing is requested
// ahead in software: on chains of 100,000 matrices, laid out in order or
// scattered, that measured no gain over the processor's own prefetching.
// Nor did, on chains of 1,000 to 1,000,000, gathering the row tables of the
// next 8 matrices into a ring (with their rows requested) ahead of the
// arithmetic, or cursors running ahead to request each matrix object, then
// its row table, then its rows (at 16 and 8 nodes, 32 and 12, 24, 12 and 4,
// 48, 24 and 8): all were slower. This loop already runs within a few percent
// of walking the same nodes and loading every entry with no arithmetic at
// all (the stackWalk benchmark).
TRANSFORM_ALWAYS_INLINE stackNode* composeOnto(stackNode* top, Table& acc) {
  detail::ChainProduct product(kIdentity);
  stackNode* lowestEntry = nullptr;
  for (stackNode* node = top; node->below != nullptr; node = node->below) {
    product.multiplyOnLeft(detail::RowAccess::rows(*node->item));
    lowestEntry = node;
  }
  product.finish(acc);
  return lowestEntry;
}

stackNode* composeNarrow(stackNode* top, Table& acc) { return composeOnto(top, acc); }

// Where the build targets plain x86-64, the same loop is also compiled for
// AVX and chosen at run time: twice the entries per instruction, and enough
// registers to keep the running product out of memory. AVX without FMA rounds
// every term and sum exactly as the narrow loop does, so the bits agree. A
// build whose own target has AVX already gets it in the narrow loop.
#if TRANSFORM_WIDE_PATHS && !defined(__AVX__)
#define TRANSFORM_DISPATCH_AVX 1
__attribute__((target("avx"))) stackNode* composeWide(stackNode* top, Table& acc) {
  return composeOnto(top, acc);
}
#endif

// composeOnto through the widest loop path may use.
TRANSFORM_ALWAYS_INLINE stackNode* compose(Path path, stackNode* top, Table& acc) {
#ifdef TRANSFORM_DISPATCH_AVX
  if (detail::mayUse(path, Path::avx)) {
    TRANSFORM_COUNT_CODE(chain, Path::avx);
    return composeWide(top, acc);
  }
#else
  static_cast<void>(path);
#endif
  TRANSFORM_COUNT_CODE(chain, Path::plain);
  return composeNarrow(top, acc);
}

// The lowest node above the bottom one, or nullptr when top is the bottom.
stackNode* lowestEntryOf(stackNode* top) {
  stackNode* lowestEntry = nullptr;
  for (stackNode* node = top; node->below != nullptr; node = node->below) {
    lowestEntry = node;
  }
  return lowestEntry;
}

void releaseChain(stackNode* node) {
  while (node != nullptr) {
    stackNode* below = node->below;
    delete node;
    node = below;
  }
}

}  // namespace

stackMatrix::stackMatrix()
    : level(0), nullEntries(0), top(nullptr), spare(nullptr), bottomHandedOut(false) {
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
  if (level == std::numeric_limits<int>::max()) {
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
  if (m == nullptr) {
    ++nullEntries;
  }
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
  if (node->item == nullptr) {
    --nullEntries;
  }
  return node->item;
}

Matrix* stackMatrix::concatenate(stackMatrix* stack) {
  if (stack == nullptr) {
    return Matrix::getIdentity();
  }
  // Same result as pulling M and forming M x accumulator until the stack is
  // empty, but with the running product in local storage and one allocation
  // for the result. The stack is emptied only once that allocation has
  // succeeded, so bad_alloc leaves it untouched. A null entry has no product,
  // and the stack is emptied all the same, as a caller of concatenate expects.
  Matrix* result = nullptr;
  stackNode* lowestEntry = nullptr;
  if (stack->nullEntries == 0) {
    Table accumulator;
    lowestEntry = compose(detail::kWidest, stack->top, accumulator);
    result = new Matrix(accumulator);
  } else {
    lowestEntry = lowestEntryOf(stack->top);
  }
  if (lowestEntry != nullptr) {
    stackNode* bottom = lowestEntry->below;
    lowestEntry->below = stack->spare;
    stack->spare = stack->top;
    stack->top = bottom;
    stack->level = 0;
    stack->nullEntries = 0;
  }
  return result;
}

Matrix* stackMatrix::getProduct(const stackMatrix* stack) {
  if (stack == nullptr) {
    return Matrix::getIdentity();
  }
  if (stack->nullEntries != 0) {
    return nullptr;
  }
  Table accumulator;
  compose(detail::kWidest, stack->top, accumulator);
  return new Matrix(accumulator);
}

bool stackMatrix::getProduct(const stackMatrix* stack, Matrix* result) {
  if (result == nullptr || (stack != nullptr && stack->nullEntries != 0)) {
    return false;
  }
  // Formed in full before anything is written, so result may be a matrix on
  // the stack: the product is of the entries as they were.
  Table product;
  if (stack == nullptr) {
    std::memcpy(product, kIdentity, sizeof product);
  } else {
    compose(detail::kWidest, stack->top, product);
  }
  detail::writeRows(product, result->getContent());
  return true;
}

namespace detail {

Matrix* chainProduct(Path path, Matrix* const* chain, std::size_t n) {
  // The chain laid out as a stack's nodes over a bottom node, which takes
  // no part.
  std::vector<stackNode> nodes(n + 1, stackNode{nullptr, nullptr});
  for (std::size_t i = 1; i <= n; ++i) {
    nodes[i] = stackNode{chain[i - 1], &nodes[i - 1]};
  }
  Table product;
  compose(path, &nodes[n], product);
  return new Matrix(product);
}

}  // namespace detail

}  // namespace xform
