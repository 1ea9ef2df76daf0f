// Differential fuzz target: reads its input as a sequence of operations on a
// small pool of matrices and stacks, mirrors each one on a plain reference
// model (arrays of doubles, a std::vector as each stack) and aborts on any
// difference. Results are compared bit for bit, except that any NaN matches
// any NaN: a NaN's payload may depend on the order the compiler picks for
// the operands of a commutative operation.
//
// The inverse and the rotation and camera builders have no bit-exact model
// short of restating them: for those the target checks that nullptr comes
// exactly on the degenerate arguments, that an inverse times its matrix is
// close to the identity when the matrix is well conditioned and that a
// rotation is orthonormal; their results then join the pool as they are.
//
// Builds on its own (fuzz/run.sh does it and fuzzes):
//   clang++ -std=c++17 -fsanitize=fuzzer,address,undefined -I. fuzz/transformFuzzer.cpp
//     transform/camera.cpp transform/inverse.cpp transform/matrix.cpp transform/stackMatrix.cpp

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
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

bool sameBits(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return sameBits(a, b);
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

// Into out as it is formatted; printMatrix() uses std::cout's default format.
std::string modelPrinted(const Entries& e, std::ostringstream&& out = std::ostringstream()) {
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
          if (s.model.size() < kMaxStackHeight) {
            s.stack->push(nullptr);  // kept as an entry, like any pointer
            s.model.push_back(nullptr);
          }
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
        const bool hasNull = holdsNull(s);
        const Entries expected = hasNull ? Entries{} : modelChain(s);
        s.model.clear();
        Matrix* product = stackMatrix::concatenate(s.stack);
        checkHeight(s);
        if (hasNull) {
          check(product == nullptr, "concatenate with a null entry");
          static_cast<void>(in.byte());  // the slot the product would have taken
          break;
        }
        adopt(product, expected);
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
      case 17:
        // Op bytes 35, 53, ..., 197 were releases too before the operations
        // below came; the corpus was rewritten to use 17 for its releases,
        // so every checked-in input still decodes to what it did.
        if (op >= 35 && op <= 197) {
          stepNew((op - 35) / 18, in, a);
        } else {
          release(a);
        }
        break;
      default:
        release(a);
        break;
    }
  }

  void stepNew(int which, Input& in, Matrix*& a) {
    switch (which) {
      case 0:
        if (a != nullptr) {
          invert(in, *a);
        }
        break;
      case 1:
        rotate(in);
        break;
      case 2: {
        const double l = in.anyDouble();
        const double r = in.anyDouble();
        const double b = in.anyDouble();
        const double t = in.anyDouble();
        const double n = in.anyDouble();
        const double f = in.anyDouble();
        const bool degenerate = l == r || b == t || n <= 0 || f <= 0 || n == f;
        adoptBuilt(in, Matrix::getFrustum(l, r, b, t, n, f), degenerate, "getFrustum");
        break;
      }
      case 3: {
        const double fovy = in.anyDouble();
        const double aspect = in.anyDouble();
        const double n = in.anyDouble();
        const double f = in.anyDouble();
        const bool degenerate =
            fovy <= 0 || fovy >= std::acos(-1.0) || aspect <= 0 || n <= 0 || f <= 0 || n == f;
        adoptBuilt(in, Matrix::getPerspective(fovy, aspect, n, f), degenerate, "getPerspective");
        break;
      }
      case 4: {
        const double l = in.anyDouble();
        const double r = in.anyDouble();
        const double b = in.anyDouble();
        const double t = in.anyDouble();
        const double n = in.anyDouble();
        const double f = in.anyDouble();
        const bool degenerate = l == r || b == t || n == f;
        adoptBuilt(in, Matrix::getOrthographic(l, r, b, t, n, f), degenerate, "getOrthographic");
        break;
      }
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
          double values[16];
          a->copyColumnMajor(values);
          for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
              check(sameBits(values[cell(c, r)], a->getContent()[r][c]), "copyColumnMajor");
            }
          }
        }
        break;
      case 8:
        if (a != nullptr) {
          Matrix* copy = a->getCopy();
          check(copy != a && copy->getContent() != a->getContent(), "getCopy is a new matrix");
          for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
              check(sameBits(copy->getContent()[r][c], a->getContent()[r][c]), "getCopy bits");
            }
          }
          adopt(copy, model(a));
          replaceSlotOf(in.byte(), copy);
        }
        break;
      default:
        if (a != nullptr) {
          multiplyPoint(in, *a);
        }
        break;
    }
  }

  void invert(Input& in, Matrix& m) {
    const Entries& entries = model(&m);
    const bool finite =
        std::all_of(entries.begin(), entries.end(), [](double v) { return std::isfinite(v); });
    const double determinant = m.getDeterminant();
    Matrix* inverse = m.getInverse();
    check(sameValue(m.getDeterminant(), determinant), "getDeterminant is repeatable");
    compare(&m);  // unchanged
    if (!finite) {
      check(inverse == nullptr, "getInverse of a matrix with a NaN or infinity");
      return;
    }
    if (inverse == nullptr) {
      check(determinant == 0.0, "getInverse is nullptr only when singular");
      return;
    }
    const Entries inverted = entriesOf(*inverse);
    const bool affine =
        entries[12] == 0.0 && entries[13] == 0.0 && entries[14] == 0.0 && entries[15] == 1.0;
    if (affine) {
      check(sameBits(inverted[12], 0.0) && sameBits(inverted[13], 0.0) &&
                sameBits(inverted[14], 0.0) && sameBits(inverted[15], 1.0),
            "inverse of an affine matrix has row 3 exactly 0 0 0 1");
    }
    // An inverse off by u x condition (relative) leaves a residual of up to
    // u x condition^2, since the product multiplies that error by |M|.
    const double condition = normOf(entries) * normOf(inverted);
    if (moderate(entries) && moderate(inverted) && condition <= 1e3) {
      const Entries product = modelProduct(entries, inverted);
      const Entries identity = identityEntries();
      for (std::size_t i = 0; i < 16; ++i) {
        check(std::fabs(product[i] - identity[i]) <= 4e-15 * condition * condition,
              "matrix x inverse is the identity when well conditioned");
      }
    }
    adopt(inverse, inverted);
    replaceSlotOf(in.byte(), inverse);
  }

  void rotate(Input& in) {
    const double angle = in.anyDouble();
    const double x = in.anyDouble();
    const double y = in.anyDouble();
    const double z = in.anyDouble();
    Matrix* rotation = Matrix::getRotation(angle, x, y, z);
    const bool degenerate = x == 0 && y == 0 && z == 0;
    if (rotation != nullptr && std::isfinite(angle) && std::isfinite(x) && std::isfinite(y) &&
        std::isfinite(z)) {
      const Entries e = entriesOf(*rotation);
      Entries transposed{};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          transposed[cell(c, r)] = e[cell(r, c)];
        }
      }
      const Entries product = modelProduct(e, transposed);
      const Entries identity = identityEntries();
      for (std::size_t i = 0; i < 16; ++i) {
        check(std::fabs(product[i] - identity[i]) <= 1e-14, "a rotation is orthonormal");
      }
    }
    adoptBuilt(in, rotation, degenerate, "getRotation");
  }

  void lookAt(Input& in) {
    double eye[3];
    double center[3];
    double up[3];
    for (double* v : {eye, center, up}) {
      for (int i = 0; i < 3; ++i) {
        v[i] = in.anyDouble();
      }
    }
    const std::uint8_t shape = in.byte();
    if (shape % 4 == 0) {
      // Up along the view (or against it, or zero) by a power of two: exactly
      // parallel unless the products leave the double range.
      const double factor = std::ldexp((shape & 0x80) != 0 ? -1.0 : 1.0, (shape >> 2) % 16 - 8);
      for (int i = 0; i < 3; ++i) {
        up[i] = (center[i] - eye[i]) * factor;
      }
    } else if (shape % 4 == 1) {
      std::memcpy(center, eye, sizeof eye);
    }
    Matrix* view = Matrix::getLookAt(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0],
                                     up[1], up[2]);
    const bool degenerate = (eye[0] == center[0] && eye[1] == center[1] && eye[2] == center[2]) ||
                            parallel(center, eye, up);
    adoptBuilt(in, view, degenerate, "getLookAt");
  }

  // (center - eye) x up is exactly zero once both are divided by their
  // largest magnitude: what getLookAt documents as parallel.
  static bool parallel(const double* center, const double* eye, const double* up) {
    double d[3] = {center[0] - eye[0], center[1] - eye[1], center[2] - eye[2]};
    double u[3] = {up[0], up[1], up[2]};
    if (u[0] == 0 && u[1] == 0 && u[2] == 0) {
      return true;
    }
    for (double* v : {d, u}) {
      const double largest = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
      for (int i = 0; i < 3; ++i) {
        v[i] /= largest;
      }
    }
    return d[1] * u[2] - d[2] * u[1] == 0 && d[2] * u[0] - d[0] * u[2] == 0 &&
           d[0] * u[1] - d[1] * u[0] == 0;
  }

  void printToStream(Input& in, const Matrix& m) {
    const std::uint8_t format = in.byte();
    std::ostringstream actual;
    std::ostringstream expected;
    for (std::ostringstream* out : {&actual, &expected}) {
      if ((format & 1) != 0) {
        *out << std::fixed;
      }
      if ((format & 2) != 0) {
        *out << std::scientific;
      }
      *out << std::setprecision(format >> 3);
    }
    m.printMatrix(actual);
    check(withoutNaNSigns(actual.str()) ==
              withoutNaNSigns(modelPrinted(model(&m), std::move(expected))),
          "printMatrix(out)");
  }

  void multiplyPoint(Input& in, const Matrix& m) {
    double point[4];
    for (double& v : point) {
      v = in.anyDouble();
    }
    const Entries& e = model(&m);
    double expected[4];
    for (std::size_t i = 0; i < 4; ++i) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        const double term = e[i * 4 + k] * point[k];  // its own statement: never fused
        sum = sum + term;
      }
      expected[i] = sum;
    }
    double result[4];
    m.multiplyPoint(point, result);
    m.multiplyPoint(point, point);  // in place
    for (std::size_t i = 0; i < 4; ++i) {
      check(sameValue(result[i], expected[i]), "multiplyPoint");
      check(sameValue(point[i], expected[i]), "multiplyPoint in place");
    }
  }

  // A builder's result joins the pool with its own entries as the model.
  void adoptBuilt(Input& in, Matrix* built, bool degenerate, const char* what) {
    if (degenerate) {
      check(built == nullptr, what);
      return;
    }
    check(built != nullptr, what);
    adopt(built, entriesOf(*built));
    replaceSlotOf(in.byte(), built);
  }

  static Entries entriesOf(const Matrix& m) {
    Entries e{};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        e[cell(r, c)] = m.getPosition(r, c);
      }
    }
    return e;
  }

  // The largest row sum of magnitudes.
  static double normOf(const Entries& e) {
    double norm = 0.0;
    for (std::size_t r = 0; r < 4; ++r) {
      norm = std::max(norm, std::fabs(e[r * 4]) + std::fabs(e[r * 4 + 1]) +
                                std::fabs(e[r * 4 + 2]) + std::fabs(e[r * 4 + 3]));
    }
    return norm;
  }

  // Every entry 0 or of a size whose products can neither overflow nor
  // underflow.
  static bool moderate(const Entries& e) {
    return std::all_of(e.begin(), e.end(), [](double v) {
      return v == 0.0 || (std::fabs(v) >= 1e-150 && std::fabs(v) <= 1e150);
    });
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
    if (pulled != nullptr) {
      compare(pulled);
    }
    checkHeight(s);
  }

  static bool holdsNull(const StackSlot& s) {
    for (const Matrix* held : s.model) {
      if (held == nullptr) {
        return true;
      }
    }
    return false;
  }

  // The product of a stack's matrices, first pushed leftmost, formed as
  // repeated products from the top down; no entry may be null.
  Entries modelChain(const StackSlot& s) {
    Entries expected = identityEntries();
    for (auto it = s.model.rbegin(); it != s.model.rend(); ++it) {
      expected = modelProduct(model(*it), expected);
    }
    return expected;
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
