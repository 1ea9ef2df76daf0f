// What the bits cannot show, read from the test-only counters of the
// library's counting build (transform/counting.h): every operation with
// code of its own for a processor path takes that code when run on the path,
// the angle functions run their fused route where the processor has AVX2 and
// FMA, and each fast path hands over to the multiprecision path about as
// rarely as it was measured to. A dispatch that skips a path's code, a fused
// route that runs the plain code, or a fast path's bound made looser all give
// the same bits, and every other test passes them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "angleDeepCases.h"
#include "testSupport.h"
#include "transform/angles.h"
#include "transform/counting.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/scene.h"
#include "transform/stackMatrix.h"

#if !TRANSFORM_COUNTING
#error "countingTest needs the counting build of the library (transform_counting)"
#endif

namespace {

using namespace testing_support;
using xform::detail::Path;
using xform::detail::counting::Operation;
namespace counting = xform::detail::counting;
namespace internals = xform::detail::angleInternals;

// The paths whose angle routes differ: plain, and fma where the processor
// runs it.
std::vector<Path> routes() {
  std::vector<Path> out{Path::plain};
  if (xform::detail::canRun(Path::fma)) {
    out.push_back(Path::fma);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Every operation that dispatches takes the code of the path it runs on.

// One operation that has code of its own for more than one path: the paths
// it has code for (narrowest first, plain always), the operation run on a
// path named by the caller, and its public form, which runs on the widest
// path the processor has. A new operation with a path of its own is one row
// of kDispatching below (and its name in counting::Operation).
struct Dispatching {
  const char* name;
  Operation operation;
  std::vector<Path> codes;
  void (*onPath)(Path);
  void (*publicForm)();
};

void PrintTo(const Dispatching& row, std::ostream* out) { *out << row.name; }

// Where the build's own target has AVX already, the product and the stack's
// chain build no AVX copy of their loops: the plain code is that build's AVX
// code.
#if defined(__AVX__)
const std::vector<Path> kAvxCopy = {Path::plain};
#else
const std::vector<Path> kAvxCopy = {Path::plain, Path::avx};
#endif

const double kEye[3] = {1.0, 2.0, 3.0};
const double kCenter[3] = {0.5, -0.25, 0.125};
const double kUp[3] = {0.0, 1.0, 0.0};

const double kTranslation[3] = {1.0, -2.0, 0.5};
const double kRotation[4] = {0.0, 0.6, 0.0, 0.8};
const double kScale[3] = {2.0, 1.0, 3.0};
const std::int32_t kParents[2] = {-1, 0};
constexpr float kIdentityFloats[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const std::vector<Dispatching> kDispatching = {
    {"product", Operation::product, kAvxCopy,
     [](Path path) {
       const MatrixPtr left = makeMatrix(kInexactLeft);
       const MatrixPtr right = makeMatrix(kInexactRight);
       Table out;
       xform::detail::productOn(path, *left, *right, out);
     },
     [] {
       const MatrixPtr left = makeMatrix(kInexactLeft);
       const MatrixPtr right = makeMatrix(kInexactRight);
       const MatrixPtr product(left->multiplyMatrix(right.get()));
       ASSERT_NE(product, nullptr);
       ASSERT_TRUE(left->setProduct(left.get(), right.get()));
     }},
    {"chain", Operation::chain, kAvxCopy,
     [](Path path) {
       const MatrixPtr first = makeMatrix(kInexactLeft);
       const MatrixPtr second = makeMatrix(kInexactRight);
       Matrix* const chain[] = {first.get(), second.get(), first.get()};
       const MatrixPtr product(xform::detail::chainProduct(path, chain, 3));
       ASSERT_NE(product, nullptr);
     },
     [] {
       const MatrixPtr first = makeMatrix(kInexactLeft);
       const MatrixPtr second = makeMatrix(kInexactRight);
       stackMatrix stack;
       stack.push(first.get());
       stack.push(second.get());
       const MatrixPtr concatenated(stackMatrix::concatenate(&stack));
       ASSERT_NE(concatenated, nullptr);
       const MatrixPtr product(stackMatrix::getProduct(&stack));
       ASSERT_NE(product, nullptr);
     }},
    {"multiplyPoints",
     Operation::multiplyPoints,
     {Path::plain, Path::avx},
     [](Path path) {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const double points[8] = {1, 2, 3, 1, -4, 5, -6, 0};
       double results[8];
       xform::detail::multiplyPointsOn(path, false, m->getContent(), points, results, 2);
     },
     [] {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const double points[8] = {1, 2, 3, 1, -4, 5, -6, 0};
       double results[8];
       m->multiplyPoints(points, results, 2);
     }},
    {"lookAt",
     Operation::lookAt,
     {Path::plain, Path::avx2},
     [](Path path) {
       Table view;
       ASSERT_TRUE(xform::detail::lookAtOn(path, kEye, kCenter, kUp, view));
     },
     [] {
       const MatrixPtr view(Matrix::getLookAt(kEye[0], kEye[1], kEye[2], kCenter[0], kCenter[1],
                                              kCenter[2], kUp[0], kUp[1], kUp[2]));
       ASSERT_NE(view, nullptr);
     }},
    // A general matrix whose entries need no scaling: the AVX2 code takes it
    // (it hands the others to the plain code).
    {"inverse",
     Operation::inverse,
     {Path::plain, Path::avx2},
     [](Path path) {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const MatrixPtr inverse(xform::detail::inverseOn(path, *m));
       ASSERT_NE(inverse, nullptr);
     },
     [] {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const MatrixPtr inverse(m->getInverse());
       ASSERT_NE(inverse, nullptr);
     }},
    // The many-matrix forms: two nodes, the second the first's child.
    {"poses", Operation::poses, kAvxCopy,
     [](Path path) {
       Matrix pose;
       Matrix* const poses[] = {&pose};
       ASSERT_TRUE(xform::detail::posesOn(path, poses, 1, kTranslation, kRotation, kScale));
     },
     [] {
       Matrix pose;
       Matrix* const poses[] = {&pose};
       ASSERT_TRUE(Matrix::setPoses(poses, 1, kTranslation, kRotation, kScale));
     }},
    {"worldMatrices", Operation::worldMatrices, kAvxCopy,
     [](Path path) {
       Matrix world[2];
       const MatrixPtr local = makeMatrix(kInexactLeft);
       Matrix* const out[] = {&world[0], &world[1]};
       const Matrix* const in[] = {local.get(), local.get()};
       ASSERT_TRUE(xform::detail::worldMatricesOn(path, out, 2, in, kParents));
     },
     [] {
       Matrix world[2];
       const MatrixPtr local = makeMatrix(kInexactLeft);
       Matrix* const out[] = {&world[0], &world[1]};
       const Matrix* const in[] = {local.get(), local.get()};
       ASSERT_TRUE(Matrix::setWorldMatrices(out, 2, in, kParents));
     }},
    {"products", Operation::products, kAvxCopy,
     [](Path path) {
       Matrix product;
       const MatrixPtr left = makeMatrix(kInexactLeft);
       const MatrixPtr right = makeMatrix(kInexactRight);
       Matrix* const out[] = {&product};
       const Matrix* const lefts[] = {left.get()};
       const Matrix* const rights[] = {right.get()};
       ASSERT_TRUE(xform::detail::productsOn(path, out, 1, lefts, rights));
     },
     [] {
       Matrix product;
       const MatrixPtr left = makeMatrix(kInexactLeft);
       const MatrixPtr right = makeMatrix(kInexactRight);
       Matrix* const out[] = {&product};
       const Matrix* const lefts[] = {left.get()};
       const Matrix* const rights[] = {right.get()};
       ASSERT_TRUE(Matrix::setProducts(out, 1, lefts, rights));
     }},
    {"floatColumns", Operation::floatColumns, kAvxCopy,
     [](Path path) {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const Matrix* const matrices[] = {m.get()};
       float values[16];
       ASSERT_TRUE(xform::detail::floatsOn(path, matrices, 1, values));
     },
     [] {
       const MatrixPtr m = makeMatrix(kInexactLeft);
       const Matrix* const matrices[] = {m.get()};
       float values[16];
       ASSERT_TRUE(Matrix::copyColumnMajor(matrices, 1, values));
     }},
    // A scene of two nodes, the second the first's child.
    {"sceneFrame", Operation::sceneFrame, kAvxCopy,
     [](Path path) {
       const std::unique_ptr<Scene> scene(Scene::getScene(kParents, 2));
       const double t[6] = {1, 2, 3, 4, 5, 6};
       const double q[8] = {0, 0, 0, 1, 0, 0.6, 0, 0.8};
       const double s[6] = {1, 1, 1, 2, 2, 2};
       ASSERT_TRUE(xform::detail::scenePosesOn(path, *scene, t, q, s, nullptr, 0, true, nullptr));
     },
     [] {
       const std::unique_ptr<Scene> scene(Scene::getScene(kParents, 2));
       const double t[6] = {1, 2, 3, 4, 5, 6};
       const double q[8] = {0, 0, 0, 1, 0, 0.6, 0, 0.8};
       const double s[6] = {1, 1, 1, 2, 2, 2};
       ASSERT_TRUE(scene->setPoses(t, q, s, nullptr));
     }},
    {"jointMatrices", Operation::jointMatrices, kAvxCopy,
     [](Path path) {
       const std::unique_ptr<Scene> scene(Scene::getScene(kParents, 2));
       const std::int32_t joints[1] = {1};
       const std::unique_ptr<Skin> skin(Skin::getSkin(joints, 1, kIdentityFloats));
       float values[16];
       ASSERT_TRUE(xform::detail::jointMatricesOn(path, *scene, skin.get(), values));
     },
     [] {
       const std::unique_ptr<Scene> scene(Scene::getScene(kParents, 2));
       const std::int32_t joints[1] = {1};
       const std::unique_ptr<Skin> skin(Skin::getSkin(joints, 1, kIdentityFloats));
       float values[16];
       ASSERT_TRUE(scene->copyJointMatrices(skin.get(), values));
     }},
    // The angle functions' fused route is the fma path's code.
    {"sinCos",
     Operation::sinCos,
     {Path::plain, Path::fma},
     [](Path path) {
       double sine;
       double cosine;
       internals::sinCosOn(path, 0.75, sine, cosine);
     },
     [] {
       double sine;
       double cosine;
       xform::detail::sinCos(0.75, sine, cosine);
     }},
    {"tangent",
     Operation::tangent,
     {Path::plain, Path::fma},
     [](Path path) { static_cast<void>(internals::tangentOn(path, 0.75)); },
     [] { static_cast<void>(xform::detail::tangent(0.75)); }},
    {"arcTangent2",
     Operation::arcTangent2,
     {Path::plain, Path::fma},
     [](Path path) { static_cast<void>(internals::arcTangent2On(path, 0.75, -2.5)); },
     [] { static_cast<void>(xform::detail::arcTangent2(0.75, -2.5)); }},
};

// The code an operation run on path must take: its widest code that needs
// nothing beyond path and that this processor runs.
Path expectedCode(const Dispatching& row, Path path) {
  Path widest = Path::plain;
  for (const Path code : row.codes) {
    if (code <= path && xform::detail::canRun(code)) {
      widest = code;
    }
  }
  return widest;
}

// Which paths' code the calls since the last reset took, by name.
std::string codesTaken(Operation operation) {
  std::string out;
  for (const Path path : xform::detail::kPaths) {
    if (counting::codeTaken(operation, path) != 0) {
      out += std::string(out.empty() ? "" : ", ") + xform::detail::nameOf(path);
    }
  }
  return out.empty() ? "none" : out;
}

class EveryPath : public ::testing::TestWithParam<Dispatching> {};

TEST_P(EveryPath, TakesThePathsOwnCode) {
  const Dispatching& row = GetParam();
  for (const Path path : runnablePaths()) {
    counting::reset();
    row.onPath(path);
    const Path expected = expectedCode(row, path);
    EXPECT_EQ(codesTaken(row.operation), xform::detail::nameOf(expected))
        << row.name << " run on " << xform::detail::nameOf(path);
  }
}

TEST_P(EveryPath, PublicFormTakesTheWidestCodeTheProcessorRuns) {
  const Dispatching& row = GetParam();
  counting::reset();
  row.publicForm();
  EXPECT_EQ(codesTaken(row.operation),
            xform::detail::nameOf(expectedCode(row, xform::detail::kWidest)))
      << row.name;
}

INSTANTIATE_TEST_SUITE_P(Counting, EveryPath, ::testing::ValuesIn(kDispatching),
                         [](const ::testing::TestParamInfo<Dispatching>& row) {
                           return std::string(row.param.name);
                         });

// Every counter of every operation and path, code taken and hand-overs, the
// nonzero ones by name.
std::string nonzeroCounters() {
  std::string out;
  for (std::size_t o = 0; o < counting::kOperations; ++o) {
    const auto operation = static_cast<Operation>(o);
    for (const Path path : xform::detail::kPaths) {
      const std::string where =
          "operation " + std::to_string(o) + " on " + xform::detail::nameOf(path);
      if (counting::codeTaken(operation, path) != 0) {
        out += where + " code; ";
      }
      if (counting::handOvers(operation, path) != 0) {
        out += where + " hand-overs; ";
      }
    }
  }
  return out;
}

// The arguments nearest a midpoint that the angle functions meet: each
// hands over on every route.
void handOverOnEveryRoute() {
  for (const Path route : routes()) {
    double sine;
    double cosine;
    for (const AngleDeepCase& row : kAngleDeepCases) {
      const std::string function = row.function;
      if (function == "arcTangent2") {
        static_cast<void>(internals::arcTangent2On(route, row.y, row.x));
      } else if (function == "tangent") {
        static_cast<void>(internals::tangentOn(route, row.x));
      } else {
        internals::sinCosOn(route, row.x, sine, cosine);
      }
    }
  }
}

// Every count starts again from zero: the code each operation took and the
// angle functions' hand-overs alike.
TEST(Counters, ResetClearsEveryCounter) {
  for (const Dispatching& row : kDispatching) {
    for (const Path path : runnablePaths()) {
      row.onPath(path);
    }
    row.publicForm();
  }
  handOverOnEveryRoute();
  for (const Path route : routes()) {
    for (const Operation function :
         {Operation::sinCos, Operation::tangent, Operation::arcTangent2}) {
      ASSERT_NE(counting::handOvers(function, route), 0U)
          << "operation " << static_cast<int>(function) << " on " << xform::detail::nameOf(route);
    }
  }
  counting::reset();
  EXPECT_EQ(nonzeroCounters(), "");
}

// The many-matrix copy to doubles has one code on every path; the float
// copy's counter is for the float copy alone.
TEST(Counters, CopyToDoublesIsNotCountedAsTheFloatCopy) {
  const MatrixPtr m = makeMatrix(kInexactLeft);
  const Matrix* const matrices[] = {m.get(), m.get()};
  double values[32];
  counting::reset();
  ASSERT_TRUE(Matrix::copyColumnMajor(matrices, 2, values));
  EXPECT_EQ(codesTaken(Operation::floatColumns), "none");
}

// ---------------------------------------------------------------------------
// The fast paths hand over as rarely as they were measured to.

// Random arguments of the kind the library's builders pass: angles within a
// few turns, and points within a few units for the arc tangent. Made from
// the generator's bits directly (the standard fixes mt19937_64's sequence,
// not uniform_real_distribution's), so every platform counts on the same
// arguments.
struct AngleArguments {
  explicit AngleArguments(std::uint64_t seed) : random(seed) {}
  // In [-limit, limit), on a grid of 2^-52 limit.
  double uniform(double limit) {
    return (static_cast<double>(random() >> 11) * 0x1p-52 - 1.0) * limit;
  }
  double angle() { return uniform(20.0); }
  double coordinate() { return uniform(4.0); }
  std::mt19937_64 random;
};

// One angle function on one route, with the most hand-overs per million
// calls that it may make: a few times the rate measured on these arguments
// (given beside each), so that chance stays far below it while a bound made
// 256 times looser (its rate grows about as much) goes far above.
struct HandOverCase {
  const char* name;
  Operation function;
  double ceilingPerMillion;
  Path route;
};

void PrintTo(const HandOverCase& row, std::ostream* out) {
  *out << row.name << " on " << xform::detail::nameOf(row.route);
}

constexpr int kCalls = 500000;

// The ceilings, per million calls, beside the rates measured on these
// arguments (the same on both routes, whose rounding tests answer alike):
// a call of sinCos hands over when either result is unsure.
std::vector<HandOverCase> handOverCases() {
  std::vector<HandOverCase> out;
  for (const Path route : routes()) {
    out.push_back({"sinCos", Operation::sinCos, 700.0, route});             // measured 192
    out.push_back({"tangent", Operation::tangent, 250.0, route});           // measured 58
    out.push_back({"arcTangent2", Operation::arcTangent2, 1200.0, route});  // measured 530
  }
  return out;
}

class FastPath : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(FastPath, HandsOverNoMoreThanMeasured) {
  const HandOverCase& row = GetParam();
  AngleArguments arguments(20261213);
  counting::reset();
  for (int i = 0; i < kCalls; ++i) {
    double sine;
    double cosine;
    switch (row.function) {
      case Operation::sinCos:
        internals::sinCosOn(row.route, arguments.angle(), sine, cosine);
        break;
      case Operation::tangent:
        static_cast<void>(internals::tangentOn(row.route, arguments.angle()));
        break;
      default: {
        const double y = arguments.coordinate();
        static_cast<void>(internals::arcTangent2On(row.route, y, arguments.coordinate()));
        break;
      }
    }
  }
  // Every call ran the route's own code (a fused route that called the plain
  // code would count as plain).
  EXPECT_EQ(codesTaken(row.function), xform::detail::nameOf(row.route));
  EXPECT_EQ(counting::codeTaken(row.function, row.route), static_cast<unsigned long long>(kCalls));
  const double perMillion =
      static_cast<double>(counting::handOvers(row.function, row.route)) * 1e6 / kCalls;
  std::cout << row.name << " on " << xform::detail::nameOf(row.route) << ": " << perMillion
            << " hand-overs per million calls\n";
  EXPECT_LE(perMillion, row.ceilingPerMillion);
}

INSTANTIATE_TEST_SUITE_P(Counting, FastPath, ::testing::ValuesIn(handOverCases()),
                         [](const ::testing::TestParamInfo<HandOverCase>& row) {
                           return std::string(row.param.name) + "_" +
                                  xform::detail::nameOf(row.param.route);
                         });

}  // namespace
