// Mirrors of the stack's operations: each stack's model is a std::vector of
// the matrices pushed on it, bottom first.

#include <cstdint>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace fuzzing {

void Harness::push(Input& in, StackSlot& s, Matrix* a) {
  if (a == nullptr || in.byte() % 8 == 0) {
    if (s.model.size() < kMaxStackHeight) {
      s.stack->push(nullptr);  // kept as an entry, like any pointer
      s.model.push_back(nullptr);
    }
  } else if (s.model.size() < kMaxStackHeight) {
    s.stack->push(a);
    s.model.push_back(a);
  }
  checkHeight(s);
}

void Harness::pull(StackSlot& s) {
  Matrix* pulled = s.stack->pull();
  if (s.model.empty()) {
    expectedOutput_ += "\nWarning: Underflow";
    if (s.handedOutBottom == nullptr) {
      s.handedOutBottom = pulled;
      models_[pulled] = identityEntries();
    }
    check(pulled == s.handedOutBottom, "underflow returns the bottom identity");
  } else {
    check(pulled == s.model.back(), "pull returns the top matrix");
    s.model.pop_back();
  }
  if (pulled != nullptr) {
    compare(pulled);
  }
  checkHeight(s);
}

void Harness::concatenate(Input& in, StackSlot& s) {
  const bool hasNull = holdsNull(s);
  const Entries expected = hasNull ? Entries{} : modelChain(s);
  s.model.clear();
  Matrix* product = stackMatrix::concatenate(s.stack);
  checkHeight(s);
  if (hasNull) {
    check(product == nullptr, "concatenate with a null entry");
    static_cast<void>(in.byte());  // the slot the product would have taken
    return;
  }
  adopt(product, expected);
  replaceSlotOf(in.byte(), product);
}

bool Harness::holdsNull(const StackSlot& s) {
  for (const Matrix* held : s.model) {
    if (held == nullptr) {
      return true;
    }
  }
  return false;
}

// The product of a stack's matrices, first pushed leftmost, formed as
// repeated products from the top down; no entry may be null.
Entries Harness::modelChain(const StackSlot& s) {
  Entries expected = identityEntries();
  for (auto it = s.model.rbegin(); it != s.model.rend(); ++it) {
    expected = modelProduct(model(*it), expected);
  }
  return expected;
}

void Harness::concatenateNull(Input& in) {
  Matrix* identity = stackMatrix::concatenate(nullptr);
  adopt(identity, identityEntries());
  replaceSlotOf(in.byte(), identity);
}

void Harness::renewStack(StackSlot& s) {
  destroyStack(s);
  s.stack = new stackMatrix();
  checkHeight(s);
}

void Harness::setHandedOutBottom(Input& in, StackSlot& s) {
  if (s.handedOutBottom != nullptr) {
    const int r = in.index();
    const int c = in.index();
    const double v = in.anyDouble();
    s.handedOutBottom->setPosition(r, c, v);
    if (inRange(r, c)) {
      model(s.handedOutBottom)[cell(r, c)] = v;
    }
  }
}

void Harness::checkHeight(const StackSlot& s) {
  check(s.stack->getHeight() == static_cast<int>(s.model.size()), "getHeight");
}

void Harness::destroyStack(StackSlot& s) {
  delete s.stack;
  s.stack = nullptr;
  s.model.clear();
  if (s.handedOutBottom != nullptr) {
    compare(s.handedOutBottom);  // still valid after its stack is gone
    orphans_.push_back(s.handedOutBottom);
    s.handedOutBottom = nullptr;
  }
}

}  // namespace fuzzing
