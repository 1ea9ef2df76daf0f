// Differential fuzz target: reads its input as a sequence of operations on a
// small pool of matrices and stacks, mirrors each one on a plain reference
// model (arrays of doubles, a std::vector as each stack) and aborts on any
// difference. Results are compared bit for bit, except that any NaN matches
// any NaN: a NaN's payload may depend on the order the compiler picks for
// the operands of a commutative operation.
//
// Builds on its own (fuzz/run.sh does it and fuzzes):
//   clang++ -std=c++17 -fsanitize=fuzzer,address,undefined -I. fuzz/transformFuzzer.cpp
//     transform/matrix.cpp transform/stackMatrix.cpp

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace {

using Entries = std::array<double, 16>;

constexpr int kMatrixSlots = 4;
constexpr int kStackSlots = 2;
constexpr std::size_t kMaxStackHeight = 64;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "transformFuzzer: mismatch: %s\n", what);
    std::abort();
  }
}

bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

Entries identityEntries() {
  Entries e{};
  e[0] = e[5] = e[10] = e[15] = 1.0;
  return e;
}

Entries modelProduct(const Entries& left, const Entries& right) {
  Entries out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        const double term = left[i * 4 + k] * right[k * 4 + j];
        sum = sum + term;
      }
      out[i * 4 + j] = sum;
    }
  }
  return out;
}

// A NaN prints as "nan" or "-nan" by its sign bit, which is as arbitrary as
// its payload.
std::string withoutNaNSigns(std::string text) {
  for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return text;
}

std::string modelPrinted(const Entries& e) {
  std::ostringstream out;
  out << '\n';
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      out << e[r * 4 + c] << ' ';
    }
    out << '\n';
  }
  return out.str();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ >= size_; }
  std::uint8_t byte() {
    std::uint8_t b = 0;
    take(&b, 1);
    return b;
  }
  int anyInt() {
    std::int32_t i = 0;
    take(&i, sizeof i);
    return i;
  }
  // Mostly a valid index, sometimes any int at all.
  int index() {
    const std::uint8_t b = byte();
    return b < 224 ? b % 4 : anyInt();
  }
  double anyDouble() {
    double d = 0.0;
    take(&d, sizeof d);
    return d;
  }

 private:
  void take(void* out, std::size_t n) {
    const std::size_t available = offset_ < size_ ? size_ - offset_ : 0;
    const std::size_t copied = n < available ? n : available;
    std::memset(out, 0, n);
    if (copied > 0) {
      std::memcpy(out, data_ + offset_, copied);
    }
    offset_ += n;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

struct StackSlot {
  stackMatrix* stack = nullptr;
  std::vector<Matrix*> model;  // bottom first
  Matrix* handedOutBottom = nullptr;
};

class Harness {
 public:
  Harness() : savedCout_(std::cout.rdbuf(captured_.rdbuf())) {
    for (StackSlot& s : stacks_) {
      s.stack = new stackMatrix();
    }
  }
  ~Harness() {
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
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void run(Input& in) {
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

 private:
  void step(Input& in) {
    const std::uint8_t op = in.byte();
    Matrix*& a = matrices_[in.byte() % kMatrixSlots];
    StackSlot& s = stacks_[in.byte() % kStackSlots];
    switch (op % 18) {
      case 0: {
        Matrix* zero = new Matrix();
        adopt(zero, Entries{});
        replace(a, zero);
        break;
      }
      case 1: {
        double values[4][4];
        Entries expected{};
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            values[r][c] = in.anyDouble();
            expected[cell(r, c)] = values[r][c];
          }
        }
        Matrix* tabled = new Matrix(values);
        adopt(tabled, expected);
        replace(a, tabled);
        break;
      }
      case 2:
        if (a != nullptr) {
          const int r = in.index();
          const int c = in.index();
          const double expected = inRange(r, c) ? model(a)[cell(r, c)] : std::nan("");
          check(sameValue(a->getPosition(r, c), expected), "getPosition");
        }
        break;
      case 3:
        if (a != nullptr) {
          const int r = in.index();
          const int c = in.index();
          const double v = in.anyDouble();
          a->setPosition(r, c, v);
          if (inRange(r, c)) {
            model(a)[cell(r, c)] = v;
          }
        }
        break;
      case 4: {
        Matrix* b = matrices_[in.byte() % kMatrixSlots];
        if (a != nullptr && b != nullptr) {
          const Entries expected = modelProduct(model(a), model(b));
          Matrix* product = a->multiplyMatrix(b);
          adopt(product, expected);
          replaceSlotOf(in.byte(), product);
        }
        break;
      }
      case 5:
        if (a != nullptr) {
          Entries expected{};
          for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
              expected[cell(c, r)] = model(a)[cell(r, c)];
            }
          }
          Matrix* transposed = a->getTransposed();
          adopt(transposed, expected);
          replaceSlotOf(in.byte(), transposed);
        }
        break;
      case 6:
        makeBuilt(in, a);
        break;
      case 7:
        if (a != nullptr) {
          const int r = in.byte() % 4;
          const int c = in.byte() % 4;
          const double v = in.anyDouble();
          a->getContent()[r][c] = v;
          model(a)[cell(r, c)] = v;
        }
        break;
      case 8:
        if (a != nullptr) {
          if (in.byte() % 8 == 0) {
            double** before = a->getContent();
            a->setContent(nullptr);
            check(a->getContent() == before, "setContent(nullptr)");
            break;
          }
          double** old = a->getContent();
          auto** rows = new double*[4];
          for (int r = 0; r < 4; ++r) {
            rows[r] = new double[4];
            for (int c = 0; c < 4; ++c) {
              rows[r][c] = in.anyDouble();
              model(a)[cell(r, c)] = rows[r][c];
            }
          }
          a->setContent(rows);
          for (int r = 0; r < 4; ++r) {
            delete[] old[r];
          }
          delete[] old;
        }
        break;
      case 9:
        if (a == nullptr || in.byte() % 8 == 0) {
          s.stack->push(nullptr);
        } else if (s.model.size() < kMaxStackHeight) {
          s.stack->push(a);
          s.model.push_back(a);
        }
        checkHeight(s);
        break;
      case 10:
        pull(s);
        break;
      case 11: {
        Entries expected = identityEntries();
        for (auto it = s.model.rbegin(); it != s.model.rend(); ++it) {
          expected = modelProduct(model(*it), expected);
        }
        s.model.clear();
        Matrix* product = stackMatrix::concatenate(s.stack);
        adopt(product, expected);
        checkHeight(s);
        replaceSlotOf(in.byte(), product);
        break;
      }
      case 12:
        destroyStack(s);
        s.stack = new stackMatrix();
        checkHeight(s);
        break;
      case 13:
        if (a != nullptr) {
          a->printMatrix();
          expectedOutput_ += modelPrinted(model(a));
        }
        break;
      case 14:
        if (a != nullptr) {
          check(a->multiplyMatrix(nullptr) == nullptr, "multiplyMatrix(nullptr)");
        }
        break;
      case 15:
        if (s.handedOutBottom != nullptr) {
          const int r = in.index();
          const int c = in.index();
          const double v = in.anyDouble();
          s.handedOutBottom->setPosition(r, c, v);
          if (inRange(r, c)) {
            model(s.handedOutBottom)[cell(r, c)] = v;
          }
        }
        break;
      case 16: {
        Matrix* identity = stackMatrix::concatenate(nullptr);
        adopt(identity, identityEntries());
        replaceSlotOf(in.byte(), identity);
        break;
      }
      default:
        release(a);
        break;
    }
  }

  void makeBuilt(Input& in, Matrix*& slot) {
    const std::uint8_t kind = in.byte() % 5;
    const double x = in.anyDouble();
    Entries e = identityEntries();
    Matrix* built = nullptr;
    if (kind == 0) {
      const double y = in.anyDouble();
      const double z = in.anyDouble();
      built = Matrix::getTranslation(x, y, z);
      e[3] = x;
      e[7] = y;
      e[11] = z;
    } else if (kind == 4) {
      const double sy = in.anyDouble();
      const double sz = in.anyDouble();
      const double tx = in.anyDouble();
      const double ty = in.anyDouble();
      const double tz = in.anyDouble();
      built = Matrix::getScale(x, sy, sz, tx, ty, tz);
      e[0] = x;
      e[5] = sy;
      e[10] = sz;
      e[3] = tx;
      e[7] = ty;
      e[11] = tz;
    } else {
      const double cosine = std::cos(x);
      const double sine = std::sin(x);
      // Cells of (cos, -sin, sin, cos) for rotations about X, Y and Z.
      static const std::size_t kCells[3][4] = {{5, 6, 9, 10}, {0, 8, 2, 10}, {0, 1, 4, 5}};
      const std::size_t* cells = kCells[kind - 1];
      e[cells[0]] = cosine;
      e[cells[1]] = -sine;
      e[cells[2]] = sine;
      e[cells[3]] = cosine;
      built = kind == 1   ? Matrix::getRotationX(x)
              : kind == 2 ? Matrix::getRotationY(x)
                          : Matrix::getRotationZ(x);
    }
    adopt(built, e);
    replace(slot, built);
  }

  void pull(StackSlot& s) {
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
    compare(pulled);
    checkHeight(s);
  }

  void checkHeight(const StackSlot& s) {
    check(s.stack->getHeight() == static_cast<int>(s.model.size()), "getHeight");
  }

  void destroyStack(StackSlot& s) {
    delete s.stack;
    s.stack = nullptr;
    s.model.clear();
    if (s.handedOutBottom != nullptr) {
      compare(s.handedOutBottom);  // still valid after its stack is gone
      orphans_.push_back(s.handedOutBottom);
      s.handedOutBottom = nullptr;
    }
  }

  static bool inRange(int r, int c) { return r >= 0 && r < 4 && c >= 0 && c < 4; }
  static std::size_t cell(int r, int c) {
    return static_cast<std::size_t>(r) * 4 + static_cast<std::size_t>(c);
  }

  Entries& model(const Matrix* m) { return models_.at(m); }

  void adopt(Matrix* m, const Entries& expected) {
    check(m != nullptr, "a new matrix");
    models_[m] = expected;
    compare(m);
  }

  void compare(Matrix* m) {
    const Entries& expected = model(m);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        check(sameValue(m->getPosition(r, c), expected[cell(r, c)]), "entry");
        check(sameValue(m->getContent()[r][c], expected[cell(r, c)]), "content");
      }
    }
  }

  bool onAnyStack(const Matrix* m) const {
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
  void replace(Matrix*& slot, Matrix* fresh) {
    if (slot != nullptr && onAnyStack(slot)) {
      models_.erase(fresh);
      delete fresh;
      return;
    }
    release(slot);
    slot = fresh;
  }

  void replaceSlotOf(std::uint8_t which, Matrix* fresh) {
    replace(matrices_[which % kMatrixSlots], fresh);
  }

  void release(Matrix*& slot) {
    if (slot == nullptr || onAnyStack(slot)) {
      return;
    }
    models_.erase(slot);
    delete slot;
    slot = nullptr;
  }

  std::ostringstream captured_;
  std::streambuf* savedCout_;
  std::string expectedOutput_;
  std::array<Matrix*, kMatrixSlots> matrices_{};
  std::array<StackSlot, kStackSlots> stacks_{};
  std::vector<Matrix*> orphans_;
  std::map<const Matrix*, Entries> models_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Harness harness;
  harness.run(in);
  return 0;
}
