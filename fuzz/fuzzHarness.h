// The fuzz target's shared pieces: the input decoder, the plain reference
// model's helpers and the harness that holds the pool of matrices and stacks.
// Each family of operations mirrors itself on the model in its own file
// (matrixOps.cpp, stackOps.cpp, inverseOps.cpp, cameraOps.cpp,
// graphicsOps.cpp, screenOps.cpp, inPlaceOps.cpp, sceneOps.cpp); the
// operation bytes are decoded in transformFuzzer.cpp.

#ifndef TRANSFORM_FUZZ_FUZZHARNESS_H
#define TRANSFORM_FUZZ_FUZZHARNESS_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "transform/matrix.h"
#include "transform/stackMatrix.h"

namespace fuzzing {

using Entries = std::array<double, 16>;

constexpr int kMatrixSlots = 4;
constexpr int kStackSlots = 2;
constexpr std::size_t kMaxStackHeight = 64;

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "transformFuzzer: mismatch: %s\n", what);
    std::abort();
  }
}

inline bool sameBits(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return sameBits(a, b);
}

// Whether long double arithmetic, here and now, has the range and precision
// of x87 extended or quadruple precision, so that products of four doubles
// of any size neither overflow nor underflow in it. Asked at run time:
// valgrind, for one, runs x87 arithmetic in double precision.
inline bool wideArithmetic() {
  static const bool wide = [] {
    volatile long double large = 0x1p1000L;
    volatile long double fine = 1.0L + 0x1p-63L;
    return large * large * large * large == 0x1p4000L && fine != 1.0L;
  }();
  return wide;
}

inline Entries identityEntries() {
  Entries e{};
  e[0] = e[5] = e[10] = e[15] = 1.0;
  return e;
}

inline Entries modelProduct(const Entries& left, const Entries& right) {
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

// The model's multiplyPoint: each sum from +0.0 over k in order.
inline void modelPoint(const Entries& e, const double (&in)[4], double (&out)[4]) {
  for (std::size_t i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      const double term = e[i * 4 + k] * in[k];
      sum = sum + term;
    }
    out[i] = sum;
  }
}

inline Entries transposed(const Entries& e) {
  Entries out{};
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      out[c * 4 + r] = e[r * 4 + c];
    }
  }
  return out;
}

// A NaN prints as "nan" or "-nan" by its sign bit, which is as arbitrary as
// its payload.
inline std::string withoutNaNSigns(std::string text) {
  for (std::size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan", at)) {
    text.erase(at, 1);
  }
  return text;
}

// Into out as it is formatted; printMatrix() uses std::cout's default format.
inline std::string modelPrinted(const Entries& e, std::ostringstream&& out = std::ostringstream()) {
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
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void run(Input& in);

 private:
  // transformFuzzer.cpp: decoding of the operation bytes.
  void step(Input& in);
  void stepNew(int which, Input& in, Matrix*& a);

  // matrixOps.cpp: construction, entries, products, printing, points.
  void makeZero(Matrix*& slot);
  void makeTabled(Input& in, Matrix*& slot);
  void getEntry(Input& in, const Matrix& m);
  void setEntry(Input& in, Matrix& m);
  void setThroughContent(Input& in, Matrix& m);
  void replaceContent(Input& in, Matrix& m);
  void multiply(Input& in, const Matrix* a);
  void transpose(Input& in, const Matrix& a);
  void makeBuilt(Input& in, Matrix*& slot);
  void print(const Matrix& m);
  void printToStream(Input& in, const Matrix& m);
  void copyColumnMajor(Matrix& m);
  void copy(Input& in, Matrix& m);
  void multiplyPoint(Input& in, const Matrix& m);
  void multiplyPoints(Input& in, const Matrix& m);

  // stackOps.cpp: push, pull, concatenation and the stack's lifetime.
  void push(Input& in, StackSlot& s, Matrix* a);
  void pull(StackSlot& s);
  void concatenate(Input& in, StackSlot& s);
  void concatenateNull(Input& in);
  void renewStack(StackSlot& s);
  void setHandedOutBottom(Input& in, StackSlot& s);
  void checkHeight(const StackSlot& s);
  static bool holdsNull(const StackSlot& s);
  Entries modelChain(const StackSlot& s);
  void destroyStack(StackSlot& s);

  // inverseOps.cpp: the inverse and the determinant.
  void invert(Input& in, Matrix& m);

  // cameraOps.cpp: rotation about an axis and the camera builders.
  void rotate(Input& in);
  void frustum(Input& in);
  void perspective(Input& in);
  void orthographic(Input& in);
  void lookAt(Input& in);
  void adoptBuilt(Input& in, Matrix* built, bool degenerate, const char* what);

  // graphicsOps.cpp: the stack's product read in place, clip depth ranges,
  // the column-major hand-off and the normal matrix.
  void stepGraphics(std::uint8_t which, Input& in, Matrix*& a, StackSlot& s);
  void stackProduct(Input& in, const StackSlot& s);
  void depthProjection(Input& in);
  void columnMajorExchange(Input& in, const Matrix& m);
  void normalMatrix(Input& in, const Matrix& m);

  // screenOps.cpp: the window mapping, the view volume's planes and poses.
  void stepScreen(std::uint8_t which, Input& in, Matrix*& a);
  void viewport(Input& in);
  void projectPoint(Input& in, const Matrix& m);
  void frustumPlanes(Input& in, const Matrix& m);
  void pickRay(Input& in, const Matrix& m);
  void decompose(const Matrix& m);
  // The quaternion form of decompose on a matrix the axis-angle form took.
  void decomposeToQuaternion(const Matrix& m, const double (&translation)[3], double radians,
                             const double (&axis)[3], const double (&scale)[3]);
  void interpolate(Input& in, Matrix* a);

  // inPlaceOps.cpp: the operations that write into an existing matrix,
  // each against the one that returns a new matrix.
  void setProductInPlace(Input& in, Matrix* target);
  void setPoseInPlace(Input& in, Matrix* target);
  void setNormalInPlace(Input& in, Matrix* target);
  void setInterpolatedInPlace(Input& in, Matrix* target);
  void stackProductInto(Input& in, const StackSlot& s, Matrix* target);

  // sceneOps.cpp: a scene made from the input, framed and skinned, against
  // the one-matrix forms; it holds nothing of the pool.
  void sceneFrames(Input& in);

  // transformFuzzer.cpp: the pool of matrices and their models.
  static Entries entriesOf(const Matrix& m);
  static bool inRange(int r, int c) { return r >= 0 && r < 4 && c >= 0 && c < 4; }
  static std::size_t cell(int r, int c) {
    return static_cast<std::size_t>(r) * 4 + static_cast<std::size_t>(c);
  }
  Entries& model(const Matrix* m) { return models_.at(m); }
  void adopt(Matrix* m, const Entries& expected);
  void compare(Matrix* m);
  bool onAnyStack(const Matrix* m) const;
  void replace(Matrix*& slot, Matrix* fresh);
  void replaceSlotOf(std::uint8_t which, Matrix* fresh);
  void release(Matrix*& slot);

  std::ostringstream captured_;
  std::streambuf* savedCout_;
  std::string expectedOutput_;
  std::array<Matrix*, kMatrixSlots> matrices_{};
  std::array<StackSlot, kStackSlots> stacks_{};
  std::vector<Matrix*> orphans_;
  std::map<const Matrix*, Entries> models_;
};

}  // namespace fuzzing

#endif  // TRANSFORM_FUZZ_FUZZHARNESS_H
