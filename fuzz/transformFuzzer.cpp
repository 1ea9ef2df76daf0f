// Differential fuzz target: reads its input as a sequence of operations on a
// small pool of matrices and stacks, mirrors each one on a plain reference
// model (arrays of doubles, a std::vector as each stack) and aborts on any
// difference. Results are compared bit for bit, except that any NaN matches
// any NaN: a NaN's payload may depend on the order the compiler picks for
// the operands of a commutative operation.
//
// The determinant, the inverse and the rotation and camera builders have no
// bit-exact model short of restating them: for those the target checks that
// nullptr comes exactly on the degenerate arguments, that the determinant is
// the true one (formed in long double) within rounding, that an inverse
// times its matrix is the identity within a bound set by the condition
// number, that a rotation is orthonormal and that a view is what look-at
// defines; their results then join the pool as they are.
//
// This file decodes the operation bytes and keeps the pool; each family of
// operations is mirrored in its own file (see fuzzHarness.h).
//
// Builds on its own (fuzz/run.sh does it and fuzzes):
//   clang++ -std=c++17 -fsanitize=fuzzer,address,undefined -I. fuzz/transformFuzzer.cpp
//     fuzz/matrixOps.cpp fuzz/stackOps.cpp fuzz/inverseOps.cpp fuzz/cameraOps.cpp
//     fuzz/graphicsOps.cpp fuzz/screenOps.cpp fuzz/inPlaceOps.cpp fuzz/sceneOps.cpp
//     transform/angles.cpp transform/anglesAccurate.cpp transform/camera.cpp
//     transform/inverse.cpp transform/kernels.cpp transform/manyMatrices.cpp
//     transform/matrix.cpp transform/points.cpp transform/pose.cpp
//     transform/processorPaths.cpp transform/quaternion.cpp transform/scene.cpp
//     transform/screen.cpp transform/stackMatrix.cpp

#include <cstddef>
#include <cstdint>
#include <iostream>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace fuzzing {

Harness::Harness() : savedCout_(std::cout.rdbuf(captured_.rdbuf())) {
  for (StackSlot& s : stacks_) {
    s.stack = new stackMatrix();
  }
}

Harness::~Harness() {
  for (StackSlot& s : stacks_) {
    destroyStack(s);
  }
  for (Matrix*& m : matrices_) {
    release(m);
  }
  for (Matrix* bottom : orphans_) {
    delete bottom;
  }
  std::cout.rdbuf(savedCout_);
}

void Harness::run(Input& in) {
  while (!in.empty()) {
    step(in);
    if (withoutNaNSigns(captured_.str()) != withoutNaNSigns(expectedOutput_)) {
      std::fprintf(stderr, "printed [%s]\nexpected [%s]\n", captured_.str().c_str(),
                   expectedOutput_.c_str());
      check(false, "standard output");
    }
    captured_.str("");
    expectedOutput_.clear();
  }
}

void Harness::step(Input& in) {
  const std::uint8_t op = in.byte();
  Matrix*& a = matrices_[in.byte() % kMatrixSlots];
  StackSlot& s = stacks_[in.byte() % kStackSlots];
  switch (op % 18) {
    case 0:
      makeZero(a);
      break;
    case 1:
      makeTabled(in, a);
      break;
    case 2:
      if (a != nullptr) {
        getEntry(in, *a);
      }
      break;
    case 3:
      if (a != nullptr) {
        setEntry(in, *a);
      }
      break;
    case 4:
      multiply(in, a);
      break;
    case 5:
      if (a != nullptr) {
        transpose(in, *a);
      }
      break;
    case 6:
      makeBuilt(in, a);
      break;
    case 7:
      if (a != nullptr) {
        setThroughContent(in, *a);
      }
      break;
    case 8:
      if (a != nullptr) {
        replaceContent(in, *a);
      }
      break;
    case 9:
      push(in, s, a);
      break;
    case 10:
      pull(s);
      break;
    case 11:
      concatenate(in, s);
      break;
    case 12:
      renewStack(s);
      break;
    case 13:
      if (a != nullptr) {
        print(*a);
      }
      break;
    case 14:
      if (a != nullptr) {
        check(a->multiplyMatrix(nullptr) == nullptr, "multiplyMatrix(nullptr)");
      }
      break;
    case 15:
      setHandedOutBottom(in, s);
      break;
    case 16:
      concatenateNull(in);
      break;
    case 17:
      // Op bytes 35, 53, ..., 197 were releases too before the operations
      // below came; the corpus was rewritten to use 17 for its releases,
      // so every checked-in input still decodes to what it did.
      if (op >= 35 && op <= 197) {
        stepNew((op - 35) / 18, in, a);
      } else if (op == 233) {
        // 215 still releases in the corpus; 233 opens a second table.
        stepGraphics(in.byte(), in, a, s);
      } else if (op == 251) {
        // and 251 a third.
        stepScreen(in.byte(), in, a);
      } else {
        release(a);
      }
      break;
    default:
      release(a);
      break;
  }
}

void Harness::stepNew(int which, Input& in, Matrix*& a) {
  switch (which) {
    case 0:
      if (a != nullptr) {
        invert(in, *a);
      }
      break;
    case 1:
      rotate(in);
      break;
    case 2:
      frustum(in);
      break;
    case 3:
      perspective(in);
      break;
    case 4:
      orthographic(in);
      break;
    case 5:
      lookAt(in);
      break;
    case 6:
      if (a != nullptr) {
        printToStream(in, *a);
      }
      break;
    case 7:
      if (a != nullptr) {
        copyColumnMajor(*a);
      }
      break;
    case 8:
      if (a != nullptr) {
        copy(in, *a);
      }
      break;
    default:
      if (a != nullptr) {
        multiplyPoint(in, *a);
      }
      break;
  }
}

Entries Harness::entriesOf(const Matrix& m) {
  Entries e{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      e[cell(r, c)] = m.getPosition(r, c);
    }
  }
  return e;
}

void Harness::adopt(Matrix* m, const Entries& expected) {
  check(m != nullptr, "a new matrix");
  models_[m] = expected;
  compare(m);
}

void Harness::compare(Matrix* m) {
  const Entries& expected = model(m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      check(sameValue(m->getPosition(r, c), expected[cell(r, c)]), "entry");
      check(sameValue(m->getContent()[r][c], expected[cell(r, c)]), "content");
    }
  }
}

bool Harness::onAnyStack(const Matrix* m) const {
  for (const StackSlot& s : stacks_) {
    for (const Matrix* held : s.model) {
      if (held == m) {
        return true;
      }
    }
  }
  return false;
}

// A matrix on a stack must stay alive, so its slot is left as it is and
// the new matrix is released at once.
void Harness::replace(Matrix*& slot, Matrix* fresh) {
  if (slot != nullptr && onAnyStack(slot)) {
    models_.erase(fresh);
    delete fresh;
    return;
  }
  release(slot);
  slot = fresh;
}

void Harness::replaceSlotOf(std::uint8_t which, Matrix* fresh) {
  replace(matrices_[which % kMatrixSlots], fresh);
}

void Harness::release(Matrix*& slot) {
  if (slot == nullptr || onAnyStack(slot)) {
    return;
  }
  models_.erase(slot);
  delete slot;
  slot = nullptr;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  fuzzing::Harness harness;
  harness.run(in);
  return 0;
}
