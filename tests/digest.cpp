// Runs a fixed table of inputs through every public operation of the library
// and prints one digest of the result bits per family of operations, then
// one of the families of release 2.0.0 all together, then the families
// added since. The library promises the same bits on every platform, so
// this output is the same everywhere: compare it with tests/golden/digest.out
// to check a platform of your own.
//
// Everything here is chosen to be the same on every platform too: the inputs
// come from a fixed integer generator (no std:: distributions, which differ
// between standard libraries), doubles are made from integers by exact
// scaling, and the digest reads each result's bits as an integer, byte by
// byte through shifts, so byte order does not enter. A NaN counts as one
// fixed token: its sign and payload are not promised (processors differ in
// the NaN they produce).
//
// Where this build has more than one processor path for an operation, each
// path this processor runs must give the bits the public operation gives;
// the program says which and exits 1 otherwise.

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runnablePaths.h"
#include "transform/animation.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/scene.h"
#include "transform/stackMatrix.h"

namespace {

using MatrixPtr = std::unique_ptr<Matrix>;
using Depth = Matrix::ClipDepth;

constexpr Depth kDepths[] = {Depth::minusOneToOne, Depth::zeroToOne, Depth::oneToZero};

// Tokens that no result's bits can equal: a result NaN is replaced by the
// NaN token before hashing, so no other NaN bit pattern ever reaches the
// digest, and these are NaN patterns.
constexpr std::uint64_t kNaNToken = 0x7ff8000000000000U;
constexpr std::uint64_t kNullToken = 0x7ff00000000e0001U;
constexpr std::uint64_t kFalseToken = 0x7ff00000000e0002U;
constexpr std::uint64_t kTrueToken = 0x7ff00000000e0003U;

// 64-bit FNV-1a over integers, least significant byte first.
class Digest {
 public:
  void add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xffU;
      hash_ *= 0x100000001b3U;
    }
  }
  void add(double value) {
    if (std::isnan(value)) {
      add(kNaNToken);
      return;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
  }
  void add(float value) {
    if (std::isnan(value)) {
      add(kNaNToken);
      return;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(std::uint64_t{bits});
  }
  void add(bool value) { add(value ? kTrueToken : kFalseToken); }
  void add(int value) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
  void add(const Matrix* m) {
    if (m == nullptr) {
      add(kNullToken);
      return;
    }
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        add(m->getPosition(r, c));
      }
    }
  }
  void add(const MatrixPtr& m) { add(m.get()); }
  template <typename T, std::size_t n>
  void add(const T (&values)[n]) {
    for (const T& value : values) {
      add(value);
    }
  }
  void add(const std::string& text) {
    for (const char c : text) {
      add(std::uint64_t{static_cast<unsigned char>(c)});
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325U;
};

// splitmix64: a fixed sequence of 64-bit integers from a seed.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1 (the tiny bias of the remainder does not matter here).
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // A multiple of 2^-53 in [0, 1): exact, so the same on every platform.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  // [low, high): one rounding, the same on every platform.
  double range(double low, double high) { return low + (high - low) * unit(); }
  // Any 64 bits read as a double: NaNs, infinities and subnormals included.
  double bits() {
    const std::uint64_t raw = next();
    double value = 0.0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
  }
  // Mostly moderate values of either sign over many binades, sometimes an
  // edge case, sometimes any bits at all.
  double value() {
    static constexpr double kEdges[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        3.0,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::max(),
                                        -std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::denorm_min(),
                                        1e-300,
                                        1e300,
                                        0x1p-1022 * 0.75};
    const int kind = below(16);
    if (kind == 0) {
      return kEdges[below(static_cast<int>(std::size(kEdges)))];
    }
    if (kind == 1) {
      return bits();
    }
    return scaled(-20, 41);
  }
  // A value in (-1, 1) times 2^k for k in [lowest, lowest + count). Each
  // draw is a statement of its own: the order in which a call's arguments
  // are evaluated differs between compilers.
  double scaled(int lowest, int count) {
    const double fraction = range(-1.0, 1.0);
    return std::ldexp(fraction, lowest + below(count));
  }
  // Finite values of moderate size, no edge cases: what a scene holds.
  double moderate() { return range(-8.0, 8.0); }
  // Positive, moderate.
  double positive() { return range(0.01, 100.0); }

 private:
  std::uint64_t state_;
};

using Table = double[4][4];

void fillTable(Generator& random, Table& table, bool edges) {
  for (auto& row : table) {
    for (double& entry : row) {
      entry = edges ? random.value() : random.moderate();
    }
  }
}

// A matrix of any entries, one of moderate ones, or an affine one (row 3
// exactly 0 0 0 1), which the inverse and the pose operations treat apart.
MatrixPtr randomMatrix(Generator& random) {
  Table table;
  const int kind = random.below(4);
  fillTable(random, table, kind == 0);
  if (kind == 3) {
    table[3][0] = 0.0;
    table[3][1] = 0.0;
    table[3][2] = 0.0;
    table[3][3] = 1.0;
  }
  return std::make_unique<Matrix>(table);
}

// A matrix with small integer entries, many of them 0: products, inverses
// and determinants of these are exact or nearly so, and some are singular.
MatrixPtr integerMatrix(Generator& random) {
  Table table;
  for (auto& row : table) {
    for (double& entry : row) {
      entry = random.below(3) == 0 ? 0.0 : static_cast<double>(random.below(9) - 4);
    }
  }
  return std::make_unique<Matrix>(table);
}

// Counts, per operation, the cases whose bits on some processor path differ
// from the public operation's (a NaN's sign and payload aside).
struct PathCheck {
  // How many cases disagree, by operation and path.
  std::map<std::string, int> failures;

  static bool same(double a, double b) {
    std::uint64_t bitsA = 0;
    std::uint64_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    return bitsA == bitsB || (std::isnan(a) && std::isnan(b));
  }
  void expect(bool agree, const char* operation, xform::detail::Path path) {
    if (!agree) {
      ++failures[std::string(operation) + " on " + xform::detail::nameOf(path)];
    }
  }
  static bool sameMatrix(const Matrix* a, const Matrix* b) {
    if (a == nullptr || b == nullptr) {
      return a == b;
    }
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (!same(a->getPosition(r, c), b->getPosition(r, c))) {
          return false;
        }
      }
    }
    return true;
  }
  static bool sameTable(const Matrix* a, const Table& b) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (!same(a->getPosition(r, c), b[r][c])) {
          return false;
        }
      }
    }
    return true;
  }
};

PathCheck paths;

using testing_support::runnablePaths;

// Construction, entries, copies, transposes and the double conversions.
void entries(Digest& digest) {
  Generator random(1);
  for (int i = 0; i < 300; ++i) {
    Table table;
    fillTable(random, table, true);
    const Matrix m(table);
    digest.add(&m);
    const int row = random.below(8) - 2;
    const int column = random.below(8) - 2;
    digest.add(m.getPosition(row, column));
    MatrixPtr copy(m.getCopy());
    copy->setPosition(row, column, random.value());
    digest.add(copy);
    MatrixPtr transposed(m.getTransposed());
    digest.add(transposed);
    double plain[16];
    std::array<double, 16> array{};
    m.copyColumnMajor(plain);
    m.copyColumnMajor(array);
    digest.add(plain);
    for (const double value : array) {
      digest.add(value);
    }
    MatrixPtr fromPlain(Matrix::getFromColumnMajor(plain));
    MatrixPtr fromArray(Matrix::getFromColumnMajor(array));
    digest.add(fromPlain);
    digest.add(fromArray);
  }
  // Rows handed over with setContent and read back through getContent.
  MatrixPtr adopted = std::make_unique<Matrix>();
  auto** rows = new double*[4];
  for (int r = 0; r < 4; ++r) {
    rows[r] = new double[4];
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = random.value();
    }
  }
  double** previous = adopted->getContent();
  adopted->setContent(rows);
  adopted->setContent(nullptr);
  for (int r = 0; r < 4; ++r) {
    delete[] previous[r];
  }
  delete[] previous;
  digest.add(adopted);
  digest.add(adopted->getContent()[2][1]);
  digest.add(std::make_unique<Matrix>());
}

// The printed form, in the default number format and in others.
void printing(Digest& digest) {
  Generator random(2);
  for (int i = 0; i < 100; ++i) {
    Table table;
    fillTable(random, table, false);
    table[0][0] = std::ldexp(table[0][0], random.below(200) - 100);
    table[1][1] = -0.0;
    const Matrix m(table);
    std::ostringstream text;
    if (i % 3 == 1) {
      text.precision(17);
    } else if (i % 3 == 2) {
      text << std::scientific;
    }
    m.printMatrix(text);
    digest.add(text.str());
  }
}

// Identity, translations and scales.
void translations(Digest& digest) {
  Generator random(3);
  digest.add(MatrixPtr(Matrix::getIdentity()));
  for (int i = 0; i < 300; ++i) {
    const double a = random.value();
    const double b = random.value();
    const double c = random.value();
    digest.add(MatrixPtr(Matrix::getTranslation(a, b, c)));
    const double tx = random.value();
    const double ty = random.value();
    const double tz = random.moderate();
    digest.add(MatrixPtr(Matrix::getScale(a, b, c, tx, ty, tz)));
  }
}

// Rotations about X, Y, Z and about any axis.
void rotations(Digest& digest) {
  Generator random(4);
  for (int i = 0; i < 400; ++i) {
    // Mostly angles a scene uses, then huge ones, where the argument
    // reduction is hard, and edge cases.
    const int kind = random.below(8);
    const double angle = kind == 0   ? random.value()
                         : kind == 1 ? random.scaled(0, 1000)
                                     : random.range(-7.0, 7.0);
    digest.add(MatrixPtr(Matrix::getRotationX(angle)));
    digest.add(MatrixPtr(Matrix::getRotationY(angle)));
    digest.add(MatrixPtr(Matrix::getRotationZ(angle)));
    const bool zeroAxis = random.below(20) == 0;
    const double x = zeroAxis ? 0.0 : random.value();
    const double y = zeroAxis ? 0.0 : random.moderate();
    const double z = zeroAxis ? 0.0 : random.moderate();
    digest.add(MatrixPtr(Matrix::getRotation(angle, x, y, z)));
  }
}

// Matrix products, in place and allocating, and points.
void products(Digest& digest) {
  Generator random(5);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int i = 0; i < 400; ++i) {
    MatrixPtr left = random.below(4) == 0 ? integerMatrix(random) : randomMatrix(random);
    MatrixPtr right = randomMatrix(random);
    MatrixPtr product(left->multiplyMatrix(right.get()));
    digest.add(product);
    digest.add(MatrixPtr(left->multiplyMatrix(left.get())));
    for (const xform::detail::Path path : runnable) {
      Table onPath;
      xform::detail::productOn(path, *left, *right, onPath);
      paths.expect(PathCheck::sameTable(product.get(), onPath), "product", path);
    }
    MatrixPtr target(left->getCopy());
    digest.add(target->setProduct(target.get(), right.get()));
    digest.add(target);
    digest.add(target->setProduct(right.get(), target.get()));
    digest.add(target);
    digest.add(target->setProduct(target.get(), target.get()));
    digest.add(target);
    double point[4] = {random.value(), random.moderate(), random.moderate(), 1.0};
    double result[4];
    left->multiplyPoint(point, result);
    digest.add(result);
    std::array<double, 4> arrayPoint = {point[0], point[1], point[2], random.value()};
    left->multiplyPoint(arrayPoint, arrayPoint);
    for (const double value : arrayPoint) {
      digest.add(value);
    }
    left->multiplyPoint(point, point);
    digest.add(point);
  }
  MatrixPtr unchanged(Matrix::getIdentity());
  digest.add(MatrixPtr(unchanged->multiplyMatrix(nullptr)));
  digest.add(unchanged->setProduct(nullptr, unchanged.get()));
  digest.add(unchanged->setProduct(unchanged.get(), nullptr));
  digest.add(unchanged);

  // Runs of points, long enough for every path's loop and its remainder, in
  // place and not, on every path.
  for (int i = 0; i < 20; ++i) {
    MatrixPtr m = randomMatrix(random);
    const std::size_t count = static_cast<std::size_t>(random.below(40));
    std::vector<double> points(4 * count + 1);
    for (double& value : points) {
      value = random.below(10) == 0 ? random.value() : random.moderate();
    }
    std::vector<double> results(4 * count + 1, 0.0);
    m->multiplyPoints(points.data(), results.data(), count);
    for (const double value : results) {
      digest.add(value);
    }
    for (const xform::detail::Path path : runnable) {
      for (const bool streaming : {false, true}) {
        std::vector<double> onPath(4 * count + 1, 0.0);
        xform::detail::multiplyPointsOn(path, streaming, m->getContent(), points.data(),
                                        onPath.data(), count);
        bool agree = true;
        for (std::size_t k = 0; k < onPath.size(); ++k) {
          agree = agree && PathCheck::same(onPath[k], results[k]);
        }
        paths.expect(agree, "multiplyPoints", path);
      }
    }
    m->multiplyPoints(points.data(), points.data(), count);
    for (const double value : points) {
      digest.add(value);
    }
  }
  MatrixPtr m(Matrix::getIdentity());
  double untouched[4] = {1.0, 2.0, 3.0, 4.0};
  m->multiplyPoints(nullptr, untouched, 1);
  m->multiplyPoints(untouched, nullptr, 1);
  digest.add(untouched);
}

// Determinants, inverses and normal matrices.
void inverses(Digest& digest) {
  Generator random(6);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int i = 0; i < 500; ++i) {
    MatrixPtr m = random.below(3) == 0 ? integerMatrix(random) : randomMatrix(random);
    if (random.below(5) == 0) {
      // Entries far apart in size, which the scaling has to take apart.
      const int row = random.below(4);
      const int column = random.below(4);
      m->setPosition(row, column, std::ldexp(1.0, random.below(2000) - 1000));
    }
    digest.add(m->getDeterminant());
    MatrixPtr inverse(m->getInverse());
    digest.add(inverse);
    for (const xform::detail::Path path : runnable) {
      MatrixPtr onPath(xform::detail::inverseOn(path, *m));
      paths.expect(PathCheck::sameMatrix(inverse.get(), onPath.get()), "inverse", path);
    }
    digest.add(MatrixPtr(m->getNormalMatrix()));
    MatrixPtr target(Matrix::getIdentity());
    digest.add(target->setNormalMatrix(m.get()));
    digest.add(target);
    digest.add(m->setNormalMatrix(m.get()));
    digest.add(m);
  }
  MatrixPtr target(Matrix::getIdentity());
  digest.add(target->setNormalMatrix(nullptr));
}

// Frustums and orthographic boxes in every depth range.
void frustums(Digest& digest) {
  Generator random(7);
  for (int i = 0; i < 300; ++i) {
    const bool edges = random.below(6) == 0;
    const double left = edges ? random.value() : random.moderate();
    const double right = random.below(10) == 0 ? left : random.moderate();
    const double bottom = random.moderate();
    const double top = edges ? random.value() : random.moderate();
    const double zNear = random.below(10) == 0 ? random.value() : random.positive();
    const int farKind = random.below(8);
    const double zFar = farKind == 0   ? std::numeric_limits<double>::infinity()
                        : farKind == 1 ? zNear
                                       : random.positive();
    digest.add(MatrixPtr(Matrix::getFrustum(left, right, bottom, top, zNear, zFar)));
    digest.add(MatrixPtr(Matrix::getOrthographic(left, right, bottom, top, -zNear, zFar)));
    for (const Depth depth : kDepths) {
      digest.add(MatrixPtr(Matrix::getFrustum(left, right, bottom, top, zNear, zFar, depth)));
      digest.add(MatrixPtr(Matrix::getOrthographic(left, right, bottom, top, -zNear, zFar, depth)));
    }
  }
  digest.add(MatrixPtr(Matrix::getFrustum(-1, 1, -1, 1, 1, 10, static_cast<Depth>(7))));
  digest.add(MatrixPtr(Matrix::getOrthographic(-1, 1, -1, 1, 1, 10, static_cast<Depth>(7))));
}

// Symmetric perspective projections in every depth range.
void perspectives(Digest& digest) {
  Generator random(8);
  for (int i = 0; i < 300; ++i) {
    const int kind = random.below(10);
    const double fovy = kind == 0 ? random.value() : random.range(0.0, 3.2);
    const double aspect = kind == 1 ? random.value() : random.range(0.2, 4.0);
    const double zNear = random.positive();
    const double zFar = kind == 2 ? std::numeric_limits<double>::infinity() : random.positive();
    digest.add(MatrixPtr(Matrix::getPerspective(fovy, aspect, zNear, zFar)));
    for (const Depth depth : kDepths) {
      digest.add(MatrixPtr(Matrix::getPerspective(fovy, aspect, zNear, zFar, depth)));
    }
  }
  digest.add(MatrixPtr(Matrix::getPerspective(1.0, 1.0, 1.0, 10.0, static_cast<Depth>(7))));
}

// View transforms, on every processor path.
void lookAts(Digest& digest) {
  Generator random(9);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int i = 0; i < 500; ++i) {
    const bool edges = random.below(8) == 0;
    double eye[3];
    double center[3];
    double up[3];
    for (int k = 0; k < 3; ++k) {
      eye[k] = edges ? random.value() : random.moderate();
      center[k] = random.below(20) == 0 ? eye[k] : random.moderate();
      up[k] = random.below(20) == 0 ? 0.0 : random.moderate();
    }
    MatrixPtr view(Matrix::getLookAt(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0],
                                     up[1], up[2]));
    digest.add(view);
    for (const xform::detail::Path path : runnable) {
      Table onPath;
      const bool made = xform::detail::lookAtOn(path, eye, center, up, onPath);
      paths.expect(made == (view != nullptr) && (!made || PathCheck::sameTable(view.get(), onPath)),
                   "lookAt", path);
    }
  }
}

// A camera made of the builders that use no angle: a view from getLookAt,
// a frustum or a box, a model of translation and scale.
MatrixPtr camera(Generator& random, Depth depth, bool withModel) {
  const double eye[3] = {random.moderate(), random.moderate(), random.moderate()};
  MatrixPtr view(Matrix::getLookAt(eye[0], eye[1], eye[2], 0.5, -0.25, 0.125, 0.0, 1.0, 0.0));
  const double near = random.range(0.1, 2.0);
  const double far =
      random.below(4) == 0 ? std::numeric_limits<double>::infinity() : random.range(5.0, 500.0);
  const double width = random.range(0.2, 2.0);
  const double height = random.range(0.2, 2.0);
  MatrixPtr projection(random.below(3) == 0
                           ? Matrix::getOrthographic(
                                 -width * 4, width * 4, -height * 4, height * 4, -near,
                                 far == std::numeric_limits<double>::infinity() ? 90.0 : far, depth)
                           : Matrix::getFrustum(-width, width * random.range(0.5, 1.5), -height,
                                                height, near, far, depth));
  if (!view || !projection) {
    return nullptr;
  }
  MatrixPtr result(projection->multiplyMatrix(view.get()));
  if (withModel) {
    const double s[6] = {random.positive(), random.positive(), random.positive(),
                         random.moderate(), random.moderate(), random.moderate()};
    MatrixPtr model(Matrix::getScale(s[0], s[1], s[2], s[3], s[4], s[5]));
    result.reset(result->multiplyMatrix(model.get()));
  }
  return result;
}

// Viewports, projected points, pick rays and frustum planes.
// The screen family also runs the deprecated depth-less forms, which are
// still public and must keep their bits: the warning is silenced for this
// function alone.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#endif
void screen(Digest& digest) {
  Generator random(10);
  for (int i = 0; i < 300; ++i) {
    const int depthIndex = random.below(4);
    const bool classic = depthIndex == 3;
    const Depth depth = classic ? Depth::minusOneToOne : kDepths[depthIndex];
    const bool edges = random.below(10) == 0;
    const double x = edges ? random.value() : random.range(-100.0, 100.0);
    const double y = random.range(-100.0, 100.0);
    const double width = random.below(20) == 0 ? 0.0 : random.range(-1000.0, 1000.0);
    const double height = random.range(-1000.0, 1000.0);
    MatrixPtr viewport(classic ? Matrix::getViewport(x, y, width, height)
                               : Matrix::getViewport(x, y, width, height, depth));
    digest.add(viewport);
    MatrixPtr clip = camera(random, depth, random.below(2) == 0);
    digest.add(clip);
    if (!clip) {
      continue;
    }
    double planes[6][4] = {};
    digest.add(classic ? clip->getFrustumPlanes(planes) : clip->getFrustumPlanes(planes, depth));
    for (const auto& plane : planes) {
      digest.add(plane);
    }
    if (!viewport) {
      continue;
    }
    MatrixPtr window(viewport->multiplyMatrix(clip.get()));
    const double point[3] = {random.moderate(), random.moderate(), random.moderate()};
    double projected[3] = {};
    digest.add(window->projectPoint(point, projected));
    digest.add(projected);
    MatrixPtr unproject(window->getInverse());
    if (unproject) {
      double back[3] = {};
      digest.add(unproject->projectPoint(projected, back));
      digest.add(back);
    }
    const double windowX = edges ? random.value() : x + width * random.unit();
    const double windowY = y + height * random.unit();
    double origin[3] = {};
    double direction[3] = {};
    digest.add(classic ? window->getPickRay(windowX, windowY, origin, direction)
                       : window->getPickRay(windowX, windowY, depth, origin, direction));
    digest.add(origin);
    digest.add(direction);
  }
  MatrixPtr identity(Matrix::getIdentity());
  double planes[6][4] = {};
  double origin[3] = {};
  double direction[3] = {};
  digest.add(identity->getFrustumPlanes(planes, static_cast<Depth>(7)));
  digest.add(identity->getPickRay(0.0, 0.0, static_cast<Depth>(7), origin, direction));
  digest.add(MatrixPtr(Matrix::getViewport(0, 0, 1, 1, static_cast<Depth>(7))));
  const double zeroW[3] = {0.0, 0.0, 0.0};
  double projected[3] = {};
  digest.add(std::make_unique<Matrix>()->projectPoint(zeroW, projected));
}

// Poses taken apart (decompose) and put together (setPose).
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

void poses(Digest& digest) {
  Generator random(11);
  for (int i = 0; i < 400; ++i) {
    const double translation[3] = {random.moderate(), random.moderate(), random.moderate()};
    const double axis[3] = {random.moderate(), random.moderate(), random.moderate()};
    const double scale[3] = {random.positive(),
                             random.below(5) == 0 ? -random.positive() : random.positive(),
                             random.positive()};
    const double angle = random.below(10) == 0 ? random.value() : random.range(-7.0, 7.0);
    MatrixPtr pose(Matrix::getIdentity());
    digest.add(pose->setPose(translation, angle, axis, scale));
    digest.add(pose);
    MatrixPtr taken = random.below(4) == 0 ? randomMatrix(random) : std::move(pose);
    double t[3] = {};
    double radians = 0.0;
    double a[3] = {};
    double s[3] = {};
    digest.add(taken->decompose(t, radians, a, s));
    digest.add(t);
    digest.add(radians);
    digest.add(a);
    digest.add(s);
  }
}

// Interpolated poses, allocating and in place.
void interpolation(Digest& digest) {
  Generator random(12);
  for (int i = 0; i < 300; ++i) {
    MatrixPtr ends[2];
    for (MatrixPtr& end : ends) {
      const double translation[3] = {random.moderate(), random.moderate(), random.moderate()};
      const double axis[3] = {random.moderate(), random.moderate(), random.moderate()};
      const double scale[3] = {random.positive(), random.positive(), random.positive()};
      end.reset(Matrix::getIdentity());
      end->setPose(translation, random.range(-4.0, 4.0), axis, scale);
    }
    if (random.below(10) == 0) {
      ends[1] = randomMatrix(random);
    }
    const double t = random.below(10) == 0 ? random.value() : random.range(-0.5, 1.5);
    digest.add(MatrixPtr(Matrix::getInterpolated(ends[0].get(), ends[1].get(), t)));
    MatrixPtr target(Matrix::getIdentity());
    digest.add(target->setInterpolated(ends[0].get(), ends[1].get(), t));
    digest.add(target);
    digest.add(ends[0]->setInterpolated(ends[0].get(), ends[1].get(), t));
    digest.add(ends[0]);
  }
  digest.add(MatrixPtr(Matrix::getInterpolated(nullptr, nullptr, 0.5)));
}

// Stacks: push, pull, the products in place and allocating, concatenate,
// on every processor path.
void stacks(Digest& digest) {
  Generator random(13);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int i = 0; i < 150; ++i) {
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> chain;
    stackMatrix stack;
    const int height = random.below(12);
    for (int k = 0; k < height; ++k) {
      owned.push_back(random.below(3) == 0 ? randomMatrix(random) : integerMatrix(random));
      if (random.below(40) == 0) {
        chain.push_back(nullptr);
      } else {
        chain.push_back(owned.back().get());
      }
      stack.push(chain.back());
    }
    digest.add(stack.getHeight());
    MatrixPtr product(stackMatrix::getProduct(&stack));
    digest.add(product);
    MatrixPtr result(Matrix::getIdentity());
    digest.add(stackMatrix::getProduct(&stack, result.get()));
    digest.add(result);
    if (random.below(2) == 0 && height > 0) {
      Matrix* top = stack.pull();
      digest.add(top == chain.back());
      chain.pop_back();
    }
    bool hasNull = false;
    for (const Matrix* m : chain) {
      hasNull = hasNull || m == nullptr;
    }
    for (const xform::detail::Path path : runnable) {
      if (!hasNull) {
        MatrixPtr onPath(xform::detail::chainProduct(path, chain.data(), chain.size()));
        MatrixPtr expected(stackMatrix::getProduct(&stack));
        paths.expect(PathCheck::sameMatrix(onPath.get(), expected.get()), "concatenate", path);
      }
    }
    MatrixPtr concatenated(stackMatrix::concatenate(&stack));
    digest.add(concatenated);
    digest.add(stack.getHeight());
  }
  digest.add(MatrixPtr(stackMatrix::concatenate(nullptr)));
  digest.add(MatrixPtr(stackMatrix::getProduct(nullptr)));
  digest.add(stackMatrix::getProduct(nullptr, nullptr));
  // An underflowing pull writes its warning to std::cout, which is taken
  // into the digest here instead of the output.
  Matrix* bottom = nullptr;
  {
    stackMatrix empty;
    std::ostringstream warning;
    std::streambuf* const saved = std::cout.rdbuf(warning.rdbuf());
    bottom = empty.pull();
    std::cout.rdbuf(saved);
    digest.add(warning.str());
    digest.add(bottom);
  }
  // The identity handed out by the underflowing pull is the caller's to
  // release once its stack is gone.
  delete bottom;
}

// Floats for graphics interfaces: each entry rounded to the nearest float,
// with values near and beyond the float range and its subnormals.
void floats(Digest& digest) {
  Generator random(14);
  for (int i = 0; i < 600; ++i) {
    Table table;
    for (auto& row : table) {
      for (double& entry : row) {
        const int kind = random.below(6);
        if (kind == 1) {
          // Around the largest float and beyond, and where a conversion
          // starts to overflow: FLT_MAX plus half a unit, or next to it.
          const int side = random.below(4) - 1;
          const double edge = side == 2   ? std::ldexp(random.range(-2.0, 2.0), 127)
                              : side == 0 ? 0x1.ffffffp+127
                                          : std::nextafter(0x1.ffffffp+127, side * 1e300);
          entry = random.below(2) == 0 ? edge : -edge;
        } else if (kind == 2) {
          // Among the float subnormals and below them.
          entry = random.scaled(-155, 30);
        } else if (kind == 3) {
          // Exactly halfway between two floats (25 significant bits, the
          // last one set), or next to it.
          const double odd = static_cast<double>((random.next() >> 40) | 0x1000001U);
          const double halfway = std::ldexp(odd, random.below(60) - 54);
          const int side = random.below(3) - 1;
          entry = side == 0 ? halfway : std::nextafter(halfway, side * 1e300);
        } else {
          entry = random.value();  // anything, edge cases and any bits included
        }
      }
    }
    const Matrix m(table);
    float plain[16];
    std::array<float, 16> array{};
    m.copyColumnMajor(plain);
    m.copyColumnMajor(array);
    digest.add(plain);
    for (const float value : array) {
      digest.add(value);
    }
  }
}

// Rotations and poses given and taken as quaternions (x, y, z, w): unit
// ones, ones rounded to float, and ones the library refuses (zero, NaN or
// infinite components, clearly not unit).
void quaternions(Digest& digest) {
  Generator random(15);
  for (int i = 0; i < 400; ++i) {
    double q[4] = {random.moderate(), random.moderate(), random.moderate(), random.moderate()};
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const int kind = random.below(8);
    for (double& component : q) {
      component /= length;
      if (kind == 1) {
        component = static_cast<float>(component);
      } else if (kind == 2) {
        component *= 1.0 + random.range(-0.03, 0.03);  // near the tolerance's edge
      } else if (kind == 3 && random.below(3) == 0) {
        component = random.value();
      }
    }
    if (kind == 4) {
      q[random.below(4)] = 0.0;  // no longer unit, unless that one was tiny
    }
    digest.add(MatrixPtr(Matrix::getRotation(q)));
    const double translation[3] = {random.moderate(), random.moderate(), random.moderate()};
    const double scale[3] = {random.positive(),
                             random.below(5) == 0 ? -random.positive() : random.positive(),
                             random.below(8) == 0 ? 0.0 : random.positive()};
    MatrixPtr pose(Matrix::getIdentity());
    digest.add(pose->setPose(translation, q, scale));
    digest.add(pose);
    MatrixPtr taken = random.below(4) == 0 ? randomMatrix(random) : std::move(pose);
    double t[3] = {};
    double quaternion[4] = {};
    double s[3] = {};
    digest.add(taken->decompose(t, quaternion, s));
    digest.add(t);
    digest.add(quaternion);
    digest.add(s);
  }
  const double zero[4] = {0.0, 0.0, 0.0, 0.0};
  digest.add(MatrixPtr(Matrix::getRotation(zero)));
}

// Matrices read from column-major floats and doubles, one at a time and many
// from one buffer, null entries among them.
void floatInput(Digest& digest) {
  Generator random(16);
  for (int i = 0; i < 200; ++i) {
    float floats[16];
    std::array<float, 16> floatArray{};
    double doubles[48];
    for (int k = 0; k < 16; ++k) {
      floats[k] =
          static_cast<float>(random.below(8) == 0 ? random.scaled(-150, 30) : random.moderate());
      floatArray[static_cast<std::size_t>(k)] = static_cast<float>(random.moderate());
    }
    for (double& value : doubles) {
      value = random.value();
    }
    digest.add(MatrixPtr(Matrix::getFromColumnMajor(floats)));
    digest.add(MatrixPtr(Matrix::getFromColumnMajor(floatArray)));
    MatrixPtr targets[3] = {MatrixPtr(Matrix::getIdentity()), MatrixPtr(Matrix::getIdentity()),
                            MatrixPtr(Matrix::getIdentity())};
    Matrix* list[3] = {targets[0].get(), targets[1].get(), targets[2].get()};
    if (random.below(10) == 0) {
      list[random.below(3)] = nullptr;
    }
    digest.add(Matrix::setFromColumnMajor(list, 1, floats));
    digest.add(Matrix::setFromColumnMajor(list, 3, doubles));
    for (const MatrixPtr& target : targets) {
      digest.add(target);
    }
  }
}

// Quaternion blends: keys unit, rounded to float or to bytes, near each
// other, opposite and far apart, refused ones among them; t at the ends,
// between them, beyond them and not finite.
void quaternionBlends(Digest& digest) {
  Generator random(17);
  for (int i = 0; i < 400; ++i) {
    double keys[2][4];
    for (auto& key : keys) {
      for (double& component : key) {
        component = random.moderate();
      }
      const double length =
          std::sqrt(key[0] * key[0] + key[1] * key[1] + key[2] * key[2] + key[3] * key[3]);
      const int kind = random.below(6);
      for (double& component : key) {
        component /= length;
        if (kind == 1) {
          component = static_cast<float>(component);
        } else if (kind == 2) {
          component = std::round(component * 127.0) / 127.0;  // glTF's normalized bytes
        }
      }
      if (kind == 3) {
        key[random.below(4)] = random.value();
      }
    }
    const int pairing = random.below(8);
    for (int k = 0; k < 4; ++k) {
      if (pairing == 0) {
        keys[1][k] = keys[0][k] + random.scaled(-60, 55);  // near each other
      } else if (pairing == 1) {
        keys[1][k] = -keys[0][k];
      }
    }
    static constexpr double kEdges[] = {0.0,
                                        -0.0,
                                        1.0,
                                        0.5,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::max(),
                                        1e-300};
    const double t = random.below(4) == 0 ? kEdges[random.below(8)] : random.range(-2.0, 3.0);
    double out[4] = {};
    digest.add(Matrix::interpolateQuaternion(keys[0], keys[1], t, out));
    digest.add(out);
  }
}

// Matrices copied by value: constructed from another, assigned, and held in
// a vector that grows.
void copies(Digest& digest) {
  Generator random(18);
  std::vector<Matrix> held;
  for (int i = 0; i < 100; ++i) {
    const MatrixPtr source = randomMatrix(random);
    const Matrix constructed(*source);
    Matrix assigned;
    assigned = constructed;
    held.push_back(assigned);
    digest.add(&constructed);
  }
  for (const Matrix& m : held) {
    digest.add(&m);
  }
}

// A scene per frame in one call each: poses from doubles and floats
// (refused ones among them), world matrices over random and chained parents
// in place and not (bad parents among them), and products of lists, each
// call's result and every matrix it was given.
void manyMatrices(Digest& digest) {
  Generator random(17);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int scene = 0; scene < 40; ++scene) {
    const int n = 1 + random.below(40);
    const auto count = static_cast<std::size_t>(n);
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> nodes;
    for (int i = 0; i < n; ++i) {
      owned.push_back(random.below(3) == 0 ? randomMatrix(random) : std::make_unique<Matrix>());
      nodes.push_back(owned.back().get());
    }
    std::vector<double> t;
    std::vector<double> q;
    std::vector<double> s;
    for (int i = 0; i < n; ++i) {
      double quaternion[4] = {random.moderate(), random.moderate(), random.moderate(),
                              random.moderate()};
      const double length =
          std::sqrt(quaternion[0] * quaternion[0] + quaternion[1] * quaternion[1] +
                    quaternion[2] * quaternion[2] + quaternion[3] * quaternion[3]);
      for (const double component : quaternion) {
        q.push_back(static_cast<float>(component / length));
      }
      for (int k = 0; k < 3; ++k) {
        t.push_back(static_cast<float>(random.moderate()));
        s.push_back(
            static_cast<float>(random.below(6) == 0 ? -random.positive() : random.positive()));
      }
    }
    const int bad = random.below(8);
    if (bad == 0) {
      q[static_cast<std::size_t>(random.below(4 * n))] = 3.0;
    } else if (bad == 1) {
      s[static_cast<std::size_t>(random.below(3 * n))] = std::numeric_limits<double>::infinity();
    }
    if (random.below(2) == 0) {
      digest.add(Matrix::setPoses(nodes.data(), count, t.data(), q.data(), s.data()));
    } else {
      const std::vector<float> tf(t.begin(), t.end());
      const std::vector<float> qf(q.begin(), q.end());
      const std::vector<float> sf(s.begin(), s.end());
      digest.add(Matrix::setPoses(nodes.data(), count, tf.data(), qf.data(), sf.data()));
    }
    for (const Matrix* m : nodes) {
      digest.add(m);
    }
    const bool chain = random.below(4) == 0;
    std::vector<std::int32_t> parents;
    parents.reserve(count);
    for (int i = 0; i < n; ++i) {
      parents.push_back(chain ? i - 1 : random.below(i + 1) - 1);
    }
    if (random.below(8) == 0) {
      const int i = random.below(n);
      parents[static_cast<std::size_t>(i)] = i;  // not an earlier node
    }
    const bool inPlace = random.below(2) == 0;
    std::vector<MatrixPtr> worldOwned;
    std::vector<Matrix*> world = nodes;
    if (!inPlace) {
      for (int i = 0; i < n; ++i) {
        worldOwned.push_back(MatrixPtr(Matrix::getIdentity()));
        world[static_cast<std::size_t>(i)] = worldOwned.back().get();
      }
    }
    std::vector<MatrixPtr> before;
    before.reserve(count);
    for (const Matrix* m : world) {
      before.push_back(MatrixPtr(m->getCopy()));
    }
    const std::vector<const Matrix*> local(nodes.begin(), nodes.end());
    // Every path from the same start, compared with the public form's bits.
    std::vector<std::vector<MatrixPtr>> onPaths;
    for (const xform::detail::Path path : runnable) {
      std::vector<MatrixPtr> copies;
      std::vector<Matrix*> copyList;
      std::vector<const Matrix*> localList;
      for (std::size_t i = 0; i < count; ++i) {
        copies.push_back(MatrixPtr(before[i]->getCopy()));
        copyList.push_back(copies.back().get());
      }
      std::vector<MatrixPtr> localCopies;
      for (std::size_t i = 0; i < count; ++i) {
        if (inPlace) {
          localList.push_back(copyList[i]);
        } else {
          localCopies.push_back(MatrixPtr(nodes[i]->getCopy()));
          localList.push_back(localCopies.back().get());
        }
      }
      xform::detail::worldMatricesOn(path, copyList.data(), count, localList.data(),
                                     parents.data());
      onPaths.push_back(std::move(copies));
    }
    digest.add(Matrix::setWorldMatrices(world.data(), count, local.data(), parents.data()));
    for (std::size_t p = 0; p < runnable.size(); ++p) {
      bool agree = true;
      for (std::size_t i = 0; i < count; ++i) {
        agree = agree && PathCheck::sameMatrix(onPaths[p][i].get(), world[i]);
      }
      paths.expect(agree, "world matrices", runnable[p]);
    }
    for (const Matrix* m : world) {
      digest.add(m);
    }
    // Products of the world matrices with the nodes, into the nodes.
    std::vector<const Matrix*> left(world.begin(), world.end());
    std::vector<const Matrix*> right(nodes.begin(), nodes.end());
    if (random.below(8) == 0) {
      right[static_cast<std::size_t>(random.below(n))] = nullptr;
    }
    digest.add(Matrix::setProducts(nodes.data(), count, left.data(), right.data()));
    for (const Matrix* m : nodes) {
      digest.add(m);
    }
  }
  digest.add(Matrix::setPoses(nullptr, 0, static_cast<const double*>(nullptr), nullptr, nullptr));
  digest.add(Matrix::setWorldMatrices(nullptr, 0, nullptr, nullptr));
  digest.add(Matrix::setProducts(nullptr, 0, nullptr, nullptr));
}

// Scenes: whole frames and changed-node frames, local matrices, joint
// matrices and refusals, every path's floats and worlds compared with the
// public form's; scales large enough that some worlds overflow to inf and
// NaN.
void scenes(Digest& digest) {
  Generator random(23);
  const std::vector<xform::detail::Path> runnable = runnablePaths();
  for (int round = 0; round < 30; ++round) {
    const int n = 1 + random.below(70);
    const auto count = static_cast<std::size_t>(n);
    // Parents first in one order, then (half the time) a shuffled file order.
    std::vector<int> fileOf(count);
    for (int i = 0; i < n; ++i) {
      fileOf[static_cast<std::size_t>(i)] = i;
    }
    if (random.below(2) == 0) {
      for (int i = n - 1; i > 0; --i) {
        std::swap(fileOf[static_cast<std::size_t>(i)],
                  fileOf[static_cast<std::size_t>(random.below(i + 1))]);
      }
    }
    std::vector<std::int32_t> parents(count);
    for (int i = 0; i < n; ++i) {
      const int parent = random.below(i + 1) - 1;
      parents[static_cast<std::size_t>(fileOf[static_cast<std::size_t>(i)])] =
          parent < 0 ? -1 : fileOf[static_cast<std::size_t>(parent)];
    }
    const std::unique_ptr<Scene> scene(Scene::getScene(parents.data(), count));
    std::vector<float> t;
    std::vector<float> q;
    std::vector<float> s;
    const bool huge = random.below(4) == 0;
    for (int i = 0; i < n; ++i) {
      double quaternion[4] = {random.moderate(), random.moderate(), random.moderate(),
                              random.moderate()};
      const double length =
          std::sqrt(quaternion[0] * quaternion[0] + quaternion[1] * quaternion[1] +
                    quaternion[2] * quaternion[2] + quaternion[3] * quaternion[3]);
      for (const double component : quaternion) {
        q.push_back(static_cast<float>(component / length));
      }
      for (int k = 0; k < 3; ++k) {
        t.push_back(static_cast<float>(random.moderate()));
        s.push_back(static_cast<float>(huge ? 1e30 * random.positive() : random.positive()));
      }
    }
    if (random.below(3) == 0) {
      std::vector<std::int32_t> nodes;
      std::vector<float> values;
      for (int k = 0; k < 1 + random.below(3); ++k) {
        nodes.push_back(random.below(n));
        // One argument at a time: the order a call's arguments are
        // evaluated in is the compiler's.
        const double x = random.moderate();
        const double y = random.moderate();
        const MatrixPtr pose(Matrix::getTranslation(x, y, 0.5));
        float columns[16];
        pose->copyColumnMajor(columns);
        values.insert(values.end(), columns, columns + 16);
      }
      digest.add(scene->setLocalMatrices(nodes.data(), nodes.size(), values.data()));
    }
    if (random.below(8) == 0) {
      q[static_cast<std::size_t>(random.below(4 * n))] = 3.0F;
    }
    std::vector<float> floats(16 * count, -1.0F);
    std::vector<std::vector<float>> onPaths;
    for (const xform::detail::Path path : runnable) {
      std::vector<float> copy(16 * count, -1.0F);
      xform::detail::scenePosesOn(path, *scene, t.data(), q.data(), s.data(), nullptr, 0, true,
                                  copy.data());
      onPaths.push_back(copy);
    }
    digest.add(scene->setPoses(t.data(), q.data(), s.data(), floats.data()));
    // A changed-node frame after moving the listed nodes.
    std::vector<std::int32_t> changed;
    for (int k = 0; k < random.below(4); ++k) {
      const int node = random.below(n);
      changed.push_back(node);
      t[3 * static_cast<std::size_t>(node)] += 1.0F;
    }
    digest.add(scene->setPoses(t.data(), q.data(), s.data(), changed.data(), changed.size(),
                               floats.data()));
    for (std::size_t p = 0; p < runnable.size(); ++p) {
      std::vector<float> copy = onPaths[p];
      xform::detail::scenePosesOn(runnable[p], *scene, t.data(), q.data(), s.data(), changed.data(),
                                  changed.size(), false, copy.data());
      bool agree = true;
      for (std::size_t k = 0; k < floats.size(); ++k) {
        agree = agree && PathCheck::same(copy[k], floats[k]);
      }
      paths.expect(agree, "scene", runnable[p]);
    }
    for (const float value : floats) {
      digest.add(value);
    }
    for (std::size_t node = 0; node < count; ++node) {
      digest.add(MatrixPtr(scene->getWorld(node)));
    }
    std::vector<std::int32_t> joints;
    std::vector<float> inverseBinds;
    for (int k = 0; k < 1 + random.below(4); ++k) {
      joints.push_back(random.below(n + 1));
      const MatrixPtr bind = randomMatrix(random);
      float columns[16];
      bind->copyColumnMajor(columns);
      inverseBinds.insert(inverseBinds.end(), columns, columns + 16);
    }
    const std::unique_ptr<Skin> skin(
        Skin::getSkin(joints.data(), joints.size(), inverseBinds.data()));
    std::vector<float> jointFloats(16 * joints.size(), -1.0F);
    digest.add(scene->copyJointMatrices(skin.get(), jointFloats.data()));
    for (const float value : jointFloats) {
      digest.add(value);
    }
  }
  const std::int32_t cycle[2] = {1, 0};
  digest.add(Scene::getScene(cycle, 2) == nullptr);
}

// Animations sampled and posed: channels of every path and interpolation
// over random float keys (a zero cubic rotation among them), played forward
// a frame at a time, then jumping back and ahead, each frame's floats and
// doubles, its refusals and the poses setPoses makes of it.
void animations(Digest& digest) {
  Generator random(43);
  using Interpolation = Animation::Interpolation;
  using Path = Animation::Path;
  for (int clip = 0; clip < 12; ++clip) {
    const int channelCount = 1 + random.below(12);
    std::vector<std::vector<float>> times(static_cast<std::size_t>(channelCount));
    std::vector<std::vector<float>> values(static_cast<std::size_t>(channelCount));
    std::vector<Animation::Sampler> samplers;
    std::vector<Animation::Channel> channels;
    for (int c = 0; c < channelCount; ++c) {
      const auto index = static_cast<std::size_t>(c);
      const auto path = static_cast<Path>(c % 3);
      const auto interpolation = static_cast<Interpolation>(random.below(3));
      const bool cubic = interpolation == Interpolation::cubicSpline;
      const int keyCount = (cubic ? 2 : 1) + random.below(20);
      const int width = path == Path::rotation ? 4 : 3;
      double time = random.range(-1.0, 1.0);
      for (int k = 0; k < keyCount; ++k) {
        times[index].push_back(static_cast<float>(time));
        time += random.range(0.01, 0.5);
        for (int part = 0; part < (cubic ? 3 : 1); ++part) {
          double key[4];
          double squared = 0.0;
          for (int i = 0; i < width; ++i) {
            key[i] = random.moderate();
            squared += key[i] * key[i];
          }
          const bool unit = path == Path::rotation && (!cubic || part == 1);
          for (int i = 0; i < width; ++i) {
            values[index].push_back(
                static_cast<float>(unit ? key[i] / std::sqrt(squared) : key[i]));
          }
        }
      }
      if (cubic && path == Path::rotation && random.below(4) == 0) {
        // Values turning between (0, 0, 0, 1) and its opposite, tangents
        // zero: a curve through the origin, of length near 0 about halfway.
        std::vector<float>& v = values[index];
        std::fill(v.begin(), v.end(), 0.0F);
        for (std::size_t k = 0; k < v.size() / 12; ++k) {
          v[12 * k + 7] = k % 2 == 0 ? 1.0F : -1.0F;
        }
      }
      samplers.push_back(
          {times[index].data(), times[index].size(), values[index].data(), interpolation});
      channels.push_back({index, static_cast<std::int32_t>(c / 3 * 2), path});
    }
    const std::unique_ptr<Animation> animation(Animation::getAnimation(
        samplers.data(), samplers.size(), channels.data(), channels.size()));
    digest.add(animation != nullptr);
    if (animation == nullptr) {
      continue;
    }
    const std::size_t nodes = animation->getNodeCount();
    std::vector<float> t(3 * nodes, 0.0F);
    std::vector<float> r(4 * nodes, 0.0F);
    std::vector<float> s(3 * nodes, 1.0F);
    std::vector<double> td(3 * nodes, 0.0);
    std::vector<double> rd(4 * nodes, 0.0);
    std::vector<double> sd(3 * nodes, 1.0);
    for (std::size_t n = 0; n < nodes; ++n) {
      r[4 * n + 3] = 1.0F;
      rd[4 * n + 3] = 1.0;
    }
    std::vector<std::int32_t> written(animation->getChannelCount());
    std::vector<MatrixPtr> owned;
    std::vector<Matrix*> poses;
    for (std::size_t n = 0; n < nodes; ++n) {
      owned.push_back(std::make_unique<Matrix>());
      poses.push_back(owned.back().get());
    }
    double time = -1.5;
    for (int frame = 0; frame < 80; ++frame) {
      const int move = random.below(10);
      time = move == 0 ? random.range(-2.0, 12.0) : time + 1.0 / 60;
      std::size_t count = 0;
      digest.add(animation->sample(time, t.data(), r.data(), s.data(), written.data(), &count));
      digest.add(animation->sample(time, td.data(), rd.data(), sd.data(), written.data(), &count));
      digest.add(static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i) {
        digest.add(static_cast<int>(written[i]));
      }
      for (std::size_t i = 0; i < 3 * nodes; ++i) {
        digest.add(t[i]);
        digest.add(s[i]);
        digest.add(td[i]);
        digest.add(sd[i]);
      }
      for (std::size_t i = 0; i < 4 * nodes; ++i) {
        digest.add(r[i]);
        digest.add(rd[i]);
      }
      digest.add(Matrix::setPoses(poses.data(), nodes, t.data(), r.data(), s.data()));
      for (const MatrixPtr& pose : owned) {
        digest.add(pose);
      }
    }
  }
}

struct Family {
  const char* name;
  void (*run)(Digest&);
};

constexpr Family kFamilies[] = {
    {"entries", entries},
    {"printing", printing},
    {"translations", translations},
    {"rotations", rotations},
    {"products", products},
    {"inverses", inverses},
    {"frustums", frustums},
    {"perspectives", perspectives},
    {"lookAts", lookAts},
    {"screen", screen},
    {"poses", poses},
    {"interpolation", interpolation},
    {"stacks", stacks},
    {"floats", floats},
};

// Families added since release 2.0.0, printed after the line for them all,
// which stays the digest of the families above: a 2.0.0 build's output is
// the start of this one's.
constexpr Family kLaterFamilies[] = {
    {"quaternions", quaternions}, {"floatInput", floatInput},     {"quatBlends", quaternionBlends},
    {"copies", copies},           {"manyMatrices", manyMatrices}, {"scenes", scenes},
    {"animations", animations},
};

void printLine(const char* name, std::uint64_t value) {
  std::printf("%-13s %016" PRIx64 "\n", name, value);
}

}  // namespace

int main() {
  Digest all;
  for (const Family& family : kFamilies) {
    Digest digest;
    family.run(digest);
    printLine(family.name, digest.value());
    all.add(digest.value());
  }
  printLine("all", all.value());
  for (const Family& family : kLaterFamilies) {
    Digest digest;
    family.run(digest);
    printLine(family.name, digest.value());
  }
  if (!paths.failures.empty()) {
    for (const auto& failure : paths.failures) {
      std::fprintf(stderr, "processor paths disagree: %s, %d cases\n", failure.first.c_str(),
                   failure.second);
    }
    return 1;
  }
  return 0;
}
