// This library side by side with Eigen's Matrix4d and GLM's dmat4 on the same
// work. bench/report.py turns a run into a table of ratios.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "transform/angles.h"
#include "transform/animation.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/productKernel.h"
#include "transform/scene.h"
#include "transform/stackMatrix.h"

namespace {

using Table = double[4][4];

// Distinct, bounded transforms so that long chains stay finite.
std::vector<std::unique_ptr<Matrix>> makeMatrices(std::size_t count) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> value(-0.5, 0.5);
  std::vector<std::unique_ptr<Matrix>> matrices;
  matrices.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Table values;
    for (auto& row : values) {
      for (double& cell : row) {
        cell = value(random);
      }
    }
    matrices.push_back(std::make_unique<Matrix>(values));
  }
  return matrices;
}

Eigen::Matrix4d toEigen(const Matrix& m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      e(r, c) = m.getPosition(r, c);
    }
  }
  return e;
}

glm::dmat4 toGlm(const Matrix& m) {
  glm::dmat4 g;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      g[c][r] = m.getPosition(r, c);  // GLM is column-major: g[column][row]
    }
  }
  return g;
}

bool sameBits(const Matrix& ours, const Eigen::Matrix4d& theirs) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      const double x = ours.getPosition(r, c);
      std::memcpy(&a, &x, sizeof a);
      std::memcpy(&b, &theirs(r, c), sizeof b);
      if (a != b) {
        return false;
      }
    }
  }
  return true;
}

// --- one matrix at a time -------------------------------------------------

void constructDestroy(benchmark::State& state) {
  for (auto _ : state) {
    auto* m = new Matrix();
    benchmark::DoNotOptimize(m);
    delete m;
  }
}
BENCHMARK(constructDestroy);

void multiplyMatrix(benchmark::State& state) {
  auto matrices = makeMatrices(2);
  for (auto _ : state) {
    Matrix* product = matrices[0]->multiplyMatrix(matrices[1].get());
    benchmark::DoNotOptimize(product);
    delete product;
  }
}
BENCHMARK(multiplyMatrix);

// A peer's product of the same two matrices into a heap-allocated result.
template <typename Mat, typename Convert>
void peerProduct(benchmark::State& state, Convert convert) {
  auto matrices = makeMatrices(2);
  const Mat a = convert(*matrices[0]);
  const Mat b = convert(*matrices[1]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    auto* product = new Mat(a * b);
    benchmark::DoNotOptimize(product);
    delete product;
  }
}

void eigenProduct(benchmark::State& state) { peerProduct<Eigen::Matrix4d>(state, toEigen); }
void glmProduct(benchmark::State& state) { peerProduct<glm::dmat4>(state, toGlm); }
BENCHMARK(eigenProduct);
BENCHMARK(glmProduct);

// The same product written into a matrix that exists already: no
// allocation, so this is the arithmetic and the storage alone. Eigen's side
// is the product into an existing Matrix4d; both read their operands from
// memory afresh each time. The ratio compares the same work only if both
// give the same bits (checked first).
void setProduct(benchmark::State& state) {
  auto matrices = makeMatrices(3);
  const Matrix* left = matrices[0].get();
  const Matrix* right = matrices[1].get();
  Matrix* target = matrices[2].get();
  target->setProduct(left, right);
  Eigen::Matrix4d theirs;
  theirs.noalias() = toEigen(*left) * toEigen(*right);
  if (!sameBits(*target, theirs)) {
    state.SkipWithError("setProduct and Eigen's product differ");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(target->setProduct(left, right));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(setProduct);

void eigenNoaliasProduct(benchmark::State& state) {
  auto matrices = makeMatrices(2);
  const Eigen::Matrix4d a = toEigen(*matrices[0]);
  const Eigen::Matrix4d b = toEigen(*matrices[1]);
  Eigen::Matrix4d product;
  for (auto _ : state) {
    product.noalias() = a * b;
    benchmark::DoNotOptimize(product.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(eigenNoaliasProduct);

void getTransposed(benchmark::State& state) {
  auto matrices = makeMatrices(1);
  for (auto _ : state) {
    Matrix* t = matrices[0]->getTransposed();
    benchmark::DoNotOptimize(t);
    delete t;
  }
}
BENCHMARK(getTransposed);

// The angle functions, this library's (correctly rounded) and glibc's, each
// pair on the same 4,096 pseudo-random arguments: sine and cosine within
// +-2 pi and within +-10,000 (angles that have grown, a wheel turning for an
// hour), tangent within +-1.5, and arc tangent of points in all four quadrants.
std::vector<double> uniformArguments(double low, double high, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<double> values(4096);
  for (double& v : values) {
    v = value(random);
  }
  return values;
}

const std::vector<double>& angleArguments() {
  static const std::vector<double> arguments =
      uniformArguments(-2.0 * 3.141592653589793, 2.0 * 3.141592653589793, 7);
  return arguments;
}

const std::vector<double>& grownAngleArguments() {
  static const std::vector<double> arguments = uniformArguments(-1e4, 1e4, 8);
  return arguments;
}

const std::vector<double>& tangentArguments() {
  static const std::vector<double> arguments = uniformArguments(-1.5, 1.5, 9);
  return arguments;
}

template <typename SinCos>
void sinCosOver(benchmark::State& state, const std::vector<double>& arguments, SinCos sinCos) {
  for (auto _ : state) {
    for (const double x : arguments) {
      double s;
      double c;
      sinCos(x, s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(arguments.size()));
}

void ourSinCos(benchmark::State& state) {
  sinCosOver(state, angleArguments(),
             [](double x, double& s, double& c) { xform::detail::sinCos(x, s, c); });
}
void libmSinCos(benchmark::State& state) {
  sinCosOver(state, angleArguments(), [](double x, double& s, double& c) { ::sincos(x, &s, &c); });
}
void ourSinCosGrown(benchmark::State& state) {
  sinCosOver(state, grownAngleArguments(),
             [](double x, double& s, double& c) { xform::detail::sinCos(x, s, c); });
}
void libmSinCosGrown(benchmark::State& state) {
  sinCosOver(state, grownAngleArguments(),
             [](double x, double& s, double& c) { ::sincos(x, &s, &c); });
}
// The plain route, which processors without AVX2 and FMA take.
void ourSinCosPlain(benchmark::State& state) {
  sinCosOver(state, angleArguments(), [](double x, double& s, double& c) {
    xform::detail::angleInternals::sinCosOn(xform::detail::Path::plain, x, s, c);
  });
}
void ourSinCosGrownPlain(benchmark::State& state) {
  sinCosOver(state, grownAngleArguments(), [](double x, double& s, double& c) {
    xform::detail::angleInternals::sinCosOn(xform::detail::Path::plain, x, s, c);
  });
}
BENCHMARK(ourSinCos);
BENCHMARK(libmSinCos);
BENCHMARK(ourSinCosGrown);
BENCHMARK(libmSinCosGrown);
BENCHMARK(ourSinCosPlain);
BENCHMARK(ourSinCosGrownPlain);

template <typename Function>
void oneArgumentOver(benchmark::State& state, const std::vector<double>& arguments, Function f) {
  for (auto _ : state) {
    for (const double x : arguments) {
      benchmark::DoNotOptimize(f(x));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(arguments.size()));
}

void ourTangent(benchmark::State& state) {
  oneArgumentOver(state, tangentArguments(), [](double x) { return xform::detail::tangent(x); });
}
void libmTangent(benchmark::State& state) {
  oneArgumentOver(state, tangentArguments(), [](double x) { return std::tan(x); });
}
void ourTangentPlain(benchmark::State& state) {
  oneArgumentOver(state, tangentArguments(), [](double x) {
    return xform::detail::angleInternals::tangentOn(xform::detail::Path::plain, x);
  });
}
BENCHMARK(ourTangent);
BENCHMARK(libmTangent);
BENCHMARK(ourTangentPlain);

// Points (x, y) with both coordinates within +-2: every quadrant, and every
// case of the arc tangent's reduction.
template <typename Function>
void arcTangentOver(benchmark::State& state, Function f) {
  static const std::vector<double> xs = uniformArguments(-2.0, 2.0, 10);
  static const std::vector<double> ys = uniformArguments(-2.0, 2.0, 11);
  for (auto _ : state) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
      benchmark::DoNotOptimize(f(ys[i], xs[i]));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(xs.size()));
}

void ourArcTangent2(benchmark::State& state) {
  arcTangentOver(state, [](double y, double x) { return xform::detail::arcTangent2(y, x); });
}
void libmArcTangent2(benchmark::State& state) {
  arcTangentOver(state, [](double y, double x) { return std::atan2(y, x); });
}
void ourArcTangent2Plain(benchmark::State& state) {
  arcTangentOver(state, [](double y, double x) {
    return xform::detail::angleInternals::arcTangent2On(xform::detail::Path::plain, y, x);
  });
}
BENCHMARK(ourArcTangent2);
BENCHMARK(libmArcTangent2);
BENCHMARK(ourArcTangent2Plain);

template <typename Build>
void builder(benchmark::State& state, Build build) {
  double argument = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(argument);
    Matrix* m = build(argument);
    benchmark::DoNotOptimize(m);
    delete m;
  }
}
BENCHMARK_CAPTURE(builder, getIdentity, [](double) { return Matrix::getIdentity(); });
BENCHMARK_CAPTURE(builder, getTranslation,
                  [](double a) { return Matrix::getTranslation(a, a, a); });
BENCHMARK_CAPTURE(builder, getRotationX, [](double a) { return Matrix::getRotationX(a); });
BENCHMARK_CAPTURE(builder, getRotationY, [](double a) { return Matrix::getRotationY(a); });
BENCHMARK_CAPTURE(builder, getRotationZ, [](double a) { return Matrix::getRotationZ(a); });
BENCHMARK_CAPTURE(builder, getScale, [](double a) { return Matrix::getScale(a, a, a, a, a, a); });
BENCHMARK_CAPTURE(builder, getRotation,
                  [](double a) { return Matrix::getRotation(a, 1.0, a, -2.0); });
BENCHMARK_CAPTURE(builder, getFrustum,
                  [](double a) { return Matrix::getFrustum(-a, a, -a, a, a, 100.0); });
BENCHMARK_CAPTURE(builder, getPerspective,
                  [](double a) { return Matrix::getPerspective(4.0 * a, 1.5, a, 100.0); });
BENCHMARK_CAPTURE(builder, getOrthographic,
                  [](double a) { return Matrix::getOrthographic(-a, a, -a, a, -a, 100.0); });
BENCHMARK_CAPTURE(builder, getLookAt, [](double a) {
  return Matrix::getLookAt(4.0, 3.0, a, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
});
BENCHMARK_CAPTURE(builder, getFrustumZeroToOne, [](double a) {
  return Matrix::getFrustum(-a, a, -a, a, a, 100.0, Matrix::ClipDepth::zeroToOne);
});
BENCHMARK_CAPTURE(builder, getPerspectiveReversedInfinite, [](double a) {
  return Matrix::getPerspective(4.0 * a, 1.5, a, HUGE_VAL, Matrix::ClipDepth::oneToZero);
});
BENCHMARK_CAPTURE(builder, getOrthographicZeroToOne, [](double a) {
  return Matrix::getOrthographic(-a, a, -a, a, -a, 100.0, Matrix::ClipDepth::zeroToOne);
});
BENCHMARK_CAPTURE(builder, getFromColumnMajor, [](double a) {
  const double values[16] = {a, 0, 0, 0, 0, a, 0, 0, 0, 0, a, 0, 1, 2, 3, 1};
  return Matrix::getFromColumnMajor(values);
});

// The operations that read a matrix and make a new one from it.
template <typename Make>
void fromMatrix(benchmark::State& state, Make make) {
  const std::unique_ptr<Matrix> source(
      Matrix::getLookAt(4.0, 3.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0));
  const std::unique_ptr<Matrix> lens(Matrix::getPerspective(1.0, 1.5, 0.1, 100.0));
  // A general (not affine) matrix, so getInverse takes its full path.
  const std::unique_ptr<Matrix> general(lens->multiplyMatrix(source.get()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(general.get());
    Matrix* m = make(*general);
    benchmark::DoNotOptimize(m);
    delete m;
  }
}
BENCHMARK_CAPTURE(fromMatrix, getInverse, [](const Matrix& m) { return m.getInverse(); });
BENCHMARK_CAPTURE(fromMatrix, getCopy, [](const Matrix& m) { return m.getCopy(); });
BENCHMARK_CAPTURE(fromMatrix, getNormalMatrix, [](const Matrix& m) { return m.getNormalMatrix(); });

void pushPull(benchmark::State& state) {
  auto matrices = makeMatrices(1);
  stackMatrix stack;
  for (auto _ : state) {
    stack.push(matrices[0].get());
    benchmark::DoNotOptimize(stack.pull());
  }
}
BENCHMARK(pushPull);

// --- chains of n matrices -------------------------------------------------
// Chains of bounded rigid transforms (translation x rotation about Z x
// rotation about X, random angles and offsets), so that a chain of any length
// stays in the normal range: no denormals, no overflow. Each timed batch
// covers at least 100,000 matrices: many stacks of n for a small n, so the
// clock is read rarely. Time is reported per matrix.

constexpr std::size_t kBatchMatrices = 100'000;

std::size_t chainsPerBatch(std::size_t n) { return n >= kBatchMatrices ? 1 : kBatchMatrices / n; }

std::vector<std::unique_ptr<Matrix>> makeRigidChain(std::size_t count) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
  std::uniform_real_distribution<double> offset(-10.0, 10.0);
  std::vector<std::unique_ptr<Matrix>> matrices;
  matrices.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::unique_ptr<Matrix> move(
        Matrix::getTranslation(offset(random), offset(random), offset(random)));
    const std::unique_ptr<Matrix> turnZ(Matrix::getRotationZ(angle(random)));
    const std::unique_ptr<Matrix> turnX(Matrix::getRotationX(angle(random)));
    const std::unique_ptr<Matrix> moveTurn(move->multiplyMatrix(turnZ.get()));
    matrices.emplace_back(moveTurn->multiplyMatrix(turnX.get()));
  }
  return matrices;
}

// One chain of each length for the whole run, shared by every benchmark that
// composes it, so all sides read the same values.
const std::vector<std::unique_ptr<Matrix>>& rigidChain(std::size_t n) {
  static std::map<std::size_t, std::vector<std::unique_ptr<Matrix>>> chains;
  auto found = chains.find(n);
  if (found == chains.end()) {
    found = chains.emplace(n, makeRigidChain(n)).first;
  }
  return found->second;
}

template <typename Mat, typename Convert>
std::vector<Mat> convertChain(const std::vector<std::unique_ptr<Matrix>>& source, Convert convert) {
  std::vector<Mat> matrices;
  matrices.reserve(source.size());
  for (const auto& m : source) {
    matrices.push_back(convert(*m));
  }
  return matrices;
}

Eigen::Matrix4d identityLike(const Eigen::Matrix4d& /*type*/) {
  return Eigen::Matrix4d::Identity();
}
glm::dmat4 identityLike(const glm::dmat4& /*type*/) { return glm::dmat4(1.0); }

// acc = M * acc from the last matrix to the first: the order concatenate
// multiplies in.
template <typename Mat>
Mat peerChainProduct(const std::vector<Mat>& matrices) {
  Mat acc = identityLike(matrices.front());
  for (auto it = matrices.rbegin(); it != matrices.rend(); ++it) {
    acc = *it * acc;
  }
  return acc;
}

std::unique_ptr<Matrix> concatenateOnce(const std::vector<std::unique_ptr<Matrix>>& matrices) {
  stackMatrix stack;
  for (const auto& m : matrices) {
    stack.push(m.get());
  }
  return std::unique_ptr<Matrix>(stackMatrix::concatenate(&stack));
}

// Pushes the matrices onto stacks, then times timed(stack) over all of them;
// stacks that timed leaves filled are emptied untimed, so every timed batch
// sees stacks refilled as concatenate leaves them.
template <typename Timed>
void onFilledStacks(benchmark::State& state, const std::vector<Matrix*>& matrices, Timed timed) {
  const std::size_t n = matrices.size();
  const std::size_t chains = chainsPerBatch(n);
  std::vector<stackMatrix> stacks(chains);
  for (auto _ : state) {
    for (stackMatrix& stack : stacks) {
      for (Matrix* m : matrices) {
        stack.push(m);
      }
    }
    const auto start = std::chrono::steady_clock::now();
    for (stackMatrix& stack : stacks) {
      timed(stack);
    }
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    for (stackMatrix& stack : stacks) {
      if (stack.getHeight() != 0) {
        delete stackMatrix::concatenate(&stack);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chains * n));
}

void concatenateStacks(benchmark::State& state, const std::vector<Matrix*>& matrices) {
  onFilledStacks(state, matrices, [](stackMatrix& stack) {
    Matrix* product = stackMatrix::concatenate(&stack);
    benchmark::DoNotOptimize(product);
    delete product;
  });
}

std::vector<Matrix*> pointersTo(const std::vector<std::unique_ptr<Matrix>>& matrices) {
  std::vector<Matrix*> pointers;
  pointers.reserve(matrices.size());
  for (const auto& m : matrices) {
    pointers.push_back(m.get());
  }
  return pointers;
}

void concatenate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& matrices = rigidChain(n);
  // The ratio against Eigen compares the same work only if both give the
  // same bits.
  const auto ours = concatenateOnce(matrices);
  const Eigen::Matrix4d theirs = peerChainProduct(convertChain<Eigen::Matrix4d>(matrices, toEigen));
  if (!sameBits(*ours, theirs)) {
    state.SkipWithError("concatenate and the Eigen chain differ");
    return;
  }
  concatenateStacks(state, pointersTo(matrices));
}

// The product read without emptying the stack: the same walk and kernel as
// concatenate, so the same bits (checked first) at the same cost per matrix.
void stackProduct(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& matrices = rigidChain(n);
  const auto expected = concatenateOnce(matrices);
  stackMatrix stack;
  for (const auto& m : matrices) {
    stack.push(m.get());
  }
  const std::unique_ptr<Matrix> product(stackMatrix::getProduct(&stack));
  if (!sameBits(*product, toEigen(*expected))) {
    state.SkipWithError("getProduct and concatenate differ");
    return;
  }
  onFilledStacks(state, pointersTo(matrices), [](const stackMatrix& filled) {
    Matrix* read = stackMatrix::getProduct(&filled);
    benchmark::DoNotOptimize(read);
    delete read;
  });
}

// The two floors of concatenate. The arithmetic: a stack of n entries that
// all point to one matrix, so every load hits the core's own cache and what
// remains is the chain of dependent sums the summation order imposes. The
// storage: the same walk over a stack of the n matrices, node by node, with
// every entry loaded and no arithmetic (the bits are only combined, so the
// loads cannot be skipped).
void oneMatrixChain(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  concatenateStacks(state, std::vector<Matrix*>(n, rigidChain(n).front().get()));
}

// The nodes are the benchmark's own, of the stack's public node type, made
// as the stacks of onFilledStacks make theirs: every chain's bottom node
// first, then each chain's nodes one push after another. So the walk needs
// no access to a stack's insides and still chases the same layout.
void stackWalk(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t chains = chainsPerBatch(n);
  const std::vector<std::unique_ptr<Matrix>>& matrices = rigidChain(n);
  std::vector<std::unique_ptr<stackNode>> nodes;
  nodes.reserve(chains * (n + 1));
  std::vector<stackNode*> tops(chains);
  for (stackNode*& top : tops) {
    nodes.push_back(std::make_unique<stackNode>(stackNode{nullptr, nullptr}));
    top = nodes.back().get();
  }
  for (stackNode*& top : tops) {
    for (const auto& m : matrices) {
      nodes.push_back(std::make_unique<stackNode>(stackNode{m.get(), top}));
      top = nodes.back().get();
    }
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const stackNode* top : tops) {
      std::uint64_t folded[4] = {};
      for (const stackNode* node = top; node->below != nullptr; node = node->below) {
        const double* const* rows = xform::detail::RowAccess::rows(*node->item);
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &rows[r][c], sizeof bits);
            folded[c] ^= bits;
          }
        }
      }
      std::uint64_t all = folded[0] ^ folded[1] ^ folded[2] ^ folded[3];
      benchmark::DoNotOptimize(all);
    }
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chains * n));
}

template <typename Mat, typename Convert>
void chain(benchmark::State& state, Convert convert) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t chains = chainsPerBatch(n);
  const std::vector<Mat> matrices = convertChain<Mat>(rigidChain(n), convert);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t c = 0; c < chains; ++c) {
      auto* product = new Mat(peerChainProduct(matrices));
      benchmark::DoNotOptimize(product);
      delete product;
    }
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chains * n));
}

void eigenChain(benchmark::State& state) { chain<Eigen::Matrix4d>(state, toEigen); }
void glmChain(benchmark::State& state) { chain<glm::dmat4>(state, toGlm); }

#define TRANSFORM_CHAIN_SIZES ->Arg(10)->Arg(1000)->Arg(100'000)->Arg(1'000'000)->UseManualTime()
BENCHMARK(concatenate) TRANSFORM_CHAIN_SIZES;
BENCHMARK(oneMatrixChain) TRANSFORM_CHAIN_SIZES;
BENCHMARK(stackWalk) TRANSFORM_CHAIN_SIZES;
BENCHMARK(eigenChain) TRANSFORM_CHAIN_SIZES;
BENCHMARK(glmChain) TRANSFORM_CHAIN_SIZES;
BENCHMARK(stackProduct)->Arg(1000)->UseManualTime();

// Loading the 16 entries of every matrix of a chain, with no arithmetic: what
// each layout costs in memory traffic alone. The matrices are reached through
// a vector, so loads of different matrices overlap freely; concatenate also
// overlaps them with its arithmetic, so this compares layouts and bounds
// neither chain.
void loadEntries(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& matrices = rigidChain(n);
  for (auto _ : state) {
    double sums[4][4] = {};
    for (auto it = matrices.rbegin(); it != matrices.rend(); ++it) {
      double** rows = (*it)->getContent();
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          sums[r][c] += rows[r][c];
        }
      }
    }
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void eigenLoadEntries(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto matrices = convertChain<Eigen::Matrix4d>(rigidChain(n), toEigen);
  for (auto _ : state) {
    Eigen::Matrix4d sums = Eigen::Matrix4d::Zero();
    for (auto it = matrices.rbegin(); it != matrices.rend(); ++it) {
      sums += *it;
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(loadEntries)->Arg(1000)->Arg(100'000)->Arg(1'000'000);
BENCHMARK(eigenLoadEntries)->Arg(1000)->Arg(100'000)->Arg(1'000'000);

// --- many points ----------------------------------------------------------
// n homogeneous points stored x, y, z, w one after another, transformed out of
// place into a second buffer. At n = 1,000 both buffers stay in the core's
// caches; at n = 4,000,000 they are 128 MB each and come from main memory,
// where copying the bytes once is the floor. Time is reported per point.

const std::vector<double>& pointCloud(std::size_t n) {
  static std::map<std::size_t, std::vector<double>> clouds;
  auto found = clouds.find(n);
  if (found == clouds.end()) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    std::vector<double> points(4 * n);
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = i % 4 == 3 ? 1.0 : coordinate(random);
    }
    found = clouds.emplace(n, std::move(points)).first;
  }
  return found->second;
}

const Matrix& pointTransform() {
  static const std::unique_ptr<Matrix> transform = [] {
    const std::unique_ptr<Matrix> lens(Matrix::getPerspective(1.0, 1.5, 0.1, 100.0));
    const std::unique_ptr<Matrix> view(
        Matrix::getLookAt(4.0, 3.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0));
    return std::unique_ptr<Matrix>(lens->multiplyMatrix(view.get()));
  }();
  return *transform;
}

using EigenPoints = Eigen::Matrix<double, 4, Eigen::Dynamic>;

void eigenTransformPoints(const Eigen::Matrix4d& m, const double* points, double* results,
                          std::size_t n) {
  const auto columns = static_cast<Eigen::Index>(n);
  Eigen::Map<EigenPoints>(results, 4, columns).noalias() =
      m * Eigen::Map<const EigenPoints>(points, 4, columns);
}

template <typename Transform>
void pointsBenchmark(benchmark::State& state, std::size_t n, Transform transformPoints) {
  const std::vector<double>& points = pointCloud(n);
  std::vector<double> results(points.size());
  for (auto _ : state) {
    transformPoints(points.data(), results.data(), n);
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void multiplyPoints(benchmark::State& state) {
  // The ratio against Eigen compares the same work only if both give the
  // same bits.
  const std::vector<double>& points = pointCloud(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = points.size() / 4;
  std::vector<double> ours(points.size());
  std::vector<double> theirs(points.size());
  pointTransform().multiplyPoints(points.data(), ours.data(), n);
  eigenTransformPoints(toEigen(pointTransform()), points.data(), theirs.data(), n);
  if (std::memcmp(ours.data(), theirs.data(), ours.size() * sizeof(double)) != 0) {
    state.SkipWithError("multiplyPoints and Eigen's product differ");
    return;
  }
  pointsBenchmark(state, n, [](const double* in, double* out, std::size_t count) {
    pointTransform().multiplyPoints(in, out, count);
  });
}

void eigenPoints(benchmark::State& state) {
  const Eigen::Matrix4d m = toEigen(pointTransform());
  pointsBenchmark(state, static_cast<std::size_t>(state.range(0)),
                  [&m](const double* in, double* out, std::size_t count) {
                    eigenTransformPoints(m, in, out, count);
                  });
}

void copyPoints(benchmark::State& state) {
  pointsBenchmark(state, static_cast<std::size_t>(state.range(0)),
                  [](const double* in, double* out, std::size_t count) {
                    std::memcpy(out, in, count * 4 * sizeof(double));
                  });
}

#define TRANSFORM_POINT_COUNTS ->Arg(1000)->Arg(4'000'000)
BENCHMARK(multiplyPoints) TRANSFORM_POINT_COUNTS;
BENCHMARK(eigenPoints) TRANSFORM_POINT_COUNTS;
BENCHMARK(copyPoints) TRANSFORM_POINT_COUNTS;

// Each path of multiplyPoints on its own (path 0 is plain, 1 avx, in Path's
// order: the two it has code for), with and without streaming stores, for
// choosing between them; not part of the report.
void pointsPath(benchmark::State& state) {
  const auto path = static_cast<xform::detail::Path>(state.range(0));
  const bool streaming = state.range(1) != 0;
  if (!xform::detail::canRun(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const double* const* rows = const_cast<Matrix&>(pointTransform()).getContent();
  pointsBenchmark(state, static_cast<std::size_t>(state.range(2)),
                  [=](const double* in, double* out, std::size_t count) {
                    xform::detail::multiplyPointsOn(path, streaming, rows, in, out, count);
                  });
}
BENCHMARK(pointsPath)
    ->ArgNames({"path", "streaming", "n"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1000, 100'000, 250'000, 500'000, 1'000'000, 4'000'000}});

// --- a frame of a scene update ----------------------------------------------
// A scene graph of 10,000 nodes, a 4-ary tree stored parents first (node i's
// parent is (i - 1) / 4; node 0's is the scene's root transform), every node
// animated: each frame, local = T x R(angle, axis) x S, world = parent's
// world x local, and the world matrix goes out as 16 floats, column-major, as
// a uniform buffer takes it. Each side is written the way its users write it,
// with its matrices made once before the first frame. Time is per node.
// Before it is timed, each side's frame is checked against the in-place one.

constexpr std::size_t kSceneNodes = 10'000;

struct SceneNode {
  double translation[3];
  double axis[3];
  double unitAxis[3];  // for Eigen's AngleAxis, which takes a unit axis
  double scale[3];
  double phase;
  double speed;
};

const std::vector<SceneNode>& sceneNodes() {
  static const std::vector<SceneNode> nodes = [] {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    std::uniform_real_distribution<double> size(0.8, 1.2);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<SceneNode> made(kSceneNodes);
    for (SceneNode& node : made) {
      for (int k = 0; k < 3; ++k) {
        node.translation[k] = offset(random);
        node.axis[k] = unit(random);
        node.scale[k] = size(random);
      }
      const double length = std::sqrt(node.axis[0] * node.axis[0] + node.axis[1] * node.axis[1] +
                                      node.axis[2] * node.axis[2]);
      for (int k = 0; k < 3; ++k) {
        node.unitAxis[k] = node.axis[k] / length;
      }
      node.phase = 3.0 * unit(random);
      node.speed = unit(random);
    }
    return made;
  }();
  return nodes;
}

constexpr double kFrameTime = 1.0 / 60.0;

using FloatMatrices = std::vector<std::array<float, 16>>;

// Each side of the scene update as an object that makes its matrices once
// and then writes one frame into out per call.
class InPlaceScene {
 public:
  InPlaceScene() : root(Matrix::getIdentity()), local(new Matrix()) {
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      world.push_back(std::make_unique<Matrix>());
    }
  }
  void operator()(double time, FloatMatrices& out) {
    const std::vector<SceneNode>& nodes = sceneNodes();
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      const SceneNode& node = nodes[i];
      const Matrix* parent = i == 0 ? root.get() : world[(i - 1) / 4].get();
      local->setPose(node.translation, node.phase + node.speed * time, node.axis, node.scale);
      world[i]->setProduct(parent, local.get());
      world[i]->copyColumnMajor(out[i]);
    }
  }

 private:
  const std::unique_ptr<Matrix> root;
  // One matrix for the local transform, written anew for every node, as the
  // peers' local is a value on the stack.
  const std::unique_ptr<Matrix> local;
  std::vector<std::unique_ptr<Matrix>> world;
};

class AllocatingScene {
 public:
  AllocatingScene() : root(Matrix::getIdentity()), world(kSceneNodes) {}
  void operator()(double time, FloatMatrices& out) {
    const std::vector<SceneNode>& nodes = sceneNodes();
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      const SceneNode& node = nodes[i];
      const Matrix* parent = i == 0 ? root.get() : world[(i - 1) / 4].get();
      const std::unique_ptr<Matrix> move(
          Matrix::getTranslation(node.translation[0], node.translation[1], node.translation[2]));
      const std::unique_ptr<Matrix> turn(Matrix::getRotation(
          node.phase + node.speed * time, node.axis[0], node.axis[1], node.axis[2]));
      const std::unique_ptr<Matrix> grow(
          Matrix::getScale(node.scale[0], node.scale[1], node.scale[2], 0, 0, 0));
      const std::unique_ptr<Matrix> turnGrow(turn->multiplyMatrix(grow.get()));
      const std::unique_ptr<Matrix> localTransform(move->multiplyMatrix(turnGrow.get()));
      world[i].reset(parent->multiplyMatrix(localTransform.get()));
      world[i]->copyColumnMajor(out[i]);
    }
  }

 private:
  const std::unique_ptr<Matrix> root;
  std::vector<std::unique_ptr<Matrix>> world;
};

class GlmScene {
 public:
  GlmScene() : world(kSceneNodes) {}
  void operator()(double time, FloatMatrices& out) {
    const std::vector<SceneNode>& nodes = sceneNodes();
    const glm::dmat4 root(1.0);
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      const SceneNode& node = nodes[i];
      const glm::dmat4& parent = i == 0 ? root : world[(i - 1) / 4];
      glm::dmat4 local =
          glm::translate(glm::dmat4(1.0),
                         glm::dvec3(node.translation[0], node.translation[1], node.translation[2]));
      local = glm::rotate(local, node.phase + node.speed * time,
                          glm::dvec3(node.axis[0], node.axis[1], node.axis[2]));
      local = glm::scale(local, glm::dvec3(node.scale[0], node.scale[1], node.scale[2]));
      world[i] = parent * local;
      const glm::mat4 values(world[i]);
      std::memcpy(out[i].data(), &values[0][0], sizeof(float) * 16);
    }
  }

 private:
  std::vector<glm::dmat4> world;
};

class EigenScene {
 public:
  EigenScene() : world(kSceneNodes) {}
  void operator()(double time, FloatMatrices& out) {
    const std::vector<SceneNode>& nodes = sceneNodes();
    const Eigen::Affine3d root = Eigen::Affine3d::Identity();
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      const SceneNode& node = nodes[i];
      const Eigen::Affine3d& parent = i == 0 ? root : world[(i - 1) / 4];
      const Eigen::Affine3d local =
          Eigen::Translation3d(node.translation[0], node.translation[1], node.translation[2]) *
          Eigen::AngleAxisd(node.phase + node.speed * time,
                            Eigen::Vector3d(node.unitAxis[0], node.unitAxis[1], node.unitAxis[2])) *
          Eigen::Scaling(node.scale[0], node.scale[1], node.scale[2]);
      world[i] = parent * local;
      Eigen::Map<Eigen::Matrix4f>(out[i].data()) = world[i].matrix().cast<float>();
    }
  }

 private:
  std::vector<Eigen::Affine3d, Eigen::aligned_allocator<Eigen::Affine3d>> world;
};

// Whether a side's frame is the in-place one's: bit for bit for this
// library's allocating form, within float rounding for the peers, whose
// rotations round differently.
template <typename Scene>
bool sameFrame(bool exact) {
  constexpr double kTime = 0.3;
  FloatMatrices expected(kSceneNodes);
  FloatMatrices actual(kSceneNodes);
  InPlaceScene reference;
  reference(kTime, expected);
  Scene scene;
  scene(kTime, actual);
  if (exact) {
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      std::array<std::uint32_t, 16> a{};
      std::array<std::uint32_t, 16> b{};
      std::memcpy(a.data(), actual[i].data(), sizeof a);
      std::memcpy(b.data(), expected[i].data(), sizeof b);
      if (a != b) {
        return false;
      }
    }
    return true;
  }
  for (std::size_t i = 0; i < kSceneNodes; ++i) {
    for (std::size_t k = 0; k < 16; ++k) {
      const double e = expected[i][k];
      if (!(std::fabs(static_cast<double>(actual[i][k]) - e) <= 1e-5 * (1.0 + std::fabs(e)))) {
        return false;
      }
    }
  }
  return true;
}

template <typename Scene>
void sceneUpdate(benchmark::State& state, bool exact) {
  if (!sameFrame<Scene>(exact)) {
    state.SkipWithError("this side's frame differs from the in-place one");
    return;
  }
  Scene scene;
  FloatMatrices out(kSceneNodes);
  double time = 0.0;
  for (auto _ : state) {
    scene(time, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    time += kFrameTime;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSceneNodes));
}

void sceneUpdateInPlace(benchmark::State& state) { sceneUpdate<InPlaceScene>(state, true); }
void sceneUpdateAllocating(benchmark::State& state) { sceneUpdate<AllocatingScene>(state, true); }
void sceneUpdateGlm(benchmark::State& state) { sceneUpdate<GlmScene>(state, false); }
void sceneUpdateEigen(benchmark::State& state) { sceneUpdate<EigenScene>(state, false); }

BENCHMARK(sceneUpdateInPlace);
BENCHMARK(sceneUpdateAllocating);
BENCHMARK(sceneUpdateGlm);
BENCHMARK(sceneUpdateEigen);

// --- a frame of a glTF scene ------------------------------------------------
// 10,000 nodes as a glTF file gives them: translation, rotation as a unit
// quaternion (x, y, z, w) and scale per node, stored as floats and read here
// widened to doubles, each node's parent an earlier node picked at random or
// none (-1). A frame makes every local pose, every world matrix (parent's
// world x local) and 16 floats per node, column-major, for the GPU. Our
// frame is three calls (setPoses, setWorldMatrices in place, the
// many-matrix copyColumnMajor), on the widest path or forced onto the plain
// one through the path hooks; the one-at-a-time frame is the loop of
// setPose, setProduct and copyColumnMajor; GLM's is its users' dmat4 loop.
// Time is per node. Before it is timed, each frame is checked against the
// one-at-a-time one: bit for bit for ours, within float rounding for GLM's.

struct GltfScene {
  std::vector<double> translations;
  std::vector<double> rotations;
  std::vector<double> scales;
  std::vector<std::int32_t> parents;
};

const GltfScene& gltfScene() {
  static const GltfScene scene = [] {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    std::uniform_real_distribution<double> size(0.5, 1.5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    GltfScene made;
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      double q[4];
      double length = 0.0;
      for (double& component : q) {
        component = unit(random);
        length += component * component;
      }
      for (double& component : q) {
        made.rotations.push_back(static_cast<float>(component / std::sqrt(length)));
      }
      for (int k = 0; k < 3; ++k) {
        made.translations.push_back(static_cast<float>(offset(random)));
      }
      // A third of the nodes unscaled, a third scaled uniformly, the rest not.
      const double uniform = size(random);
      for (int k = 0; k < 3; ++k) {
        const double s = i % 3 == 0 ? 1.0 : i % 3 == 1 ? uniform : size(random);
        made.scales.push_back(static_cast<float>(s));
      }
      std::uniform_int_distribution<std::int32_t> earlier(-1, static_cast<std::int32_t>(i) - 1);
      made.parents.push_back(i == 0 ? -1 : earlier(random));
    }
    return made;
  }();
  return scene;
}

// Our side: the world matrices, written in place over the local poses.
class GltfFrame {
 public:
  GltfFrame() {
    for (std::size_t i = 0; i < kSceneNodes; ++i) {
      owned.push_back(std::make_unique<Matrix>());
      nodes.push_back(owned.back().get());
    }
  }
  Matrix* const* matrices() const { return nodes.data(); }

 protected:
  std::vector<std::unique_ptr<Matrix>> owned;
  std::vector<Matrix*> nodes;
};

// The three calls, on path: the public forms take the widest one, which is
// what xform::detail's hooks do given kWidest.
__attribute__((noinline)) bool batchFrame(const GltfScene& scene, Matrix* const* nodes,
                                          xform::detail::Path path, float* out) {
  return xform::detail::posesOn(path, nodes, kSceneNodes, scene.translations.data(),
                                scene.rotations.data(), scene.scales.data()) &&
         xform::detail::worldMatricesOn(path, nodes, kSceneNodes, nodes, scene.parents.data()) &&
         xform::detail::floatsOn(path, nodes, kSceneNodes, out);
}

class GltfBatchScene : public GltfFrame {
 public:
  void operator()(FloatMatrices& out) {
    batchFrame(gltfScene(), matrices(), xform::detail::kWidest, out[0].data());
  }
};

class GltfBatchPlainScene : public GltfFrame {
 public:
  void operator()(FloatMatrices& out) {
    batchFrame(gltfScene(), matrices(), xform::detail::Path::plain, out[0].data());
  }
};

__attribute__((noinline)) void oneAtATimeFrame(const GltfScene& scene, Matrix* const* world,
                                               Matrix* local, FloatMatrices& out) {
  for (std::size_t i = 0; i < kSceneNodes; ++i) {
    const double(&t)[3] = *reinterpret_cast<const double(*)[3]>(&scene.translations[3 * i]);
    const double(&q)[4] = *reinterpret_cast<const double(*)[4]>(&scene.rotations[4 * i]);
    const double(&s)[3] = *reinterpret_cast<const double(*)[3]>(&scene.scales[3 * i]);
    local->setPose(t, q, s);
    const std::int32_t parent = scene.parents[i];
    if (parent < 0) {
      world[i]->setCopy(local);
    } else {
      world[i]->setProduct(world[parent], local);
    }
    world[i]->copyColumnMajor(out[i]);
  }
}

class GltfOneAtATimeScene : public GltfFrame {
 public:
  GltfOneAtATimeScene() : local(new Matrix()) {}
  void operator()(FloatMatrices& out) {
    oneAtATimeFrame(gltfScene(), matrices(), local.get(), out);
  }

 private:
  const std::unique_ptr<Matrix> local;
};

__attribute__((noinline)) void glmFrame(const GltfScene& scene, std::vector<glm::dmat4>& world,
                                        FloatMatrices& out) {
  const glm::dmat4 identity(1.0);
  for (std::size_t i = 0; i < kSceneNodes; ++i) {
    const double* t = &scene.translations[3 * i];
    const double* q = &scene.rotations[4 * i];
    const double* s = &scene.scales[3 * i];
    const glm::dmat4 local = glm::translate(identity, glm::dvec3(t[0], t[1], t[2])) *
                             glm::mat4_cast(glm::dquat(q[3], q[0], q[1], q[2])) *
                             glm::scale(identity, glm::dvec3(s[0], s[1], s[2]));
    const std::int32_t parent = scene.parents[i];
    world[i] = parent < 0 ? local : world[static_cast<std::size_t>(parent)] * local;
    const glm::mat4 values(world[i]);
    std::memcpy(out[i].data(), &values[0][0], sizeof(float) * 16);
  }
}

class GltfGlmScene {
 public:
  GltfGlmScene() : world(kSceneNodes) {}
  void operator()(FloatMatrices& out) { glmFrame(gltfScene(), world, out); }

 private:
  std::vector<glm::dmat4> world;
};

template <typename Scene>
bool sameGltfFrame(bool exact) {
  FloatMatrices expected(kSceneNodes);
  FloatMatrices actual(kSceneNodes);
  GltfOneAtATimeScene reference;
  reference(expected);
  Scene scene;
  scene(actual);
  for (std::size_t i = 0; i < kSceneNodes; ++i) {
    for (std::size_t k = 0; k < 16; ++k) {
      const float a = actual[i][k];
      const float e = expected[i][k];
      std::uint32_t aBits = 0;
      std::uint32_t eBits = 0;
      std::memcpy(&aBits, &a, sizeof aBits);
      std::memcpy(&eBits, &e, sizeof eBits);
      const bool same = exact ? aBits == eBits
                              : std::fabs(static_cast<double>(a) - static_cast<double>(e)) <=
                                    1e-4 * (1.0 + std::fabs(static_cast<double>(e)));
      if (!same) {
        return false;
      }
    }
  }
  return true;
}

template <typename Scene>
void gltfFrame(benchmark::State& state, bool exact) {
  if (!sameGltfFrame<Scene>(exact)) {
    state.SkipWithError("this frame differs from the one-at-a-time one");
    return;
  }
  Scene scene;
  FloatMatrices out(kSceneNodes);
  for (auto _ : state) {
    scene(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSceneNodes));
}

void gltfFrameBatch(benchmark::State& state) { gltfFrame<GltfBatchScene>(state, true); }
void gltfFrameBatchPlain(benchmark::State& state) { gltfFrame<GltfBatchPlainScene>(state, true); }
void gltfFrameOneAtATime(benchmark::State& state) { gltfFrame<GltfOneAtATimeScene>(state, true); }
void gltfFrameGlm(benchmark::State& state) { gltfFrame<GltfGlmScene>(state, false); }

BENCHMARK(gltfFrameBatch);
BENCHMARK(gltfFrameBatchPlain);
BENCHMARK(gltfFrameOneAtATime);
BENCHMARK(gltfFrameGlm);

// --- an animation sampled ---------------------------------------------------
// 1,000 glTF channels, a third each translation, rotation and scale (node
// c / 3 gets channel c's path c % 3), 30 LINEAR keys each at uneven times
// stored as floats, sampled at frames 1/60 s apart into float arrays, from
// the start again after the last key. Ours is one Animation::sample a
// frame, its key cursors kept between frames; GLM's is its users' loop: a
// binary search for each channel's keys, glm::mix for translations and
// scales and glm::slerp for rotations, in double (dvec3, dquat), rounded to
// float. The sampler has no vector path: the rotations' sine, cosine and arc
// tangent take the processor's widest route, as everywhere. Time is per
// channel. Before it is timed, GLM's frames are checked against ours within
// float rounding.

constexpr std::size_t kAnimationChannels = 1000;
constexpr std::size_t kAnimationKeys = 30;
constexpr std::size_t kAnimationNodes = (kAnimationChannels + 2) / 3;

struct AnimationClip {
  std::vector<std::vector<float>> times;
  std::vector<std::vector<float>> values;
  double duration = 0.0;
};

const AnimationClip& animationClip() {
  static const AnimationClip clip = [] {
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> gap(0.05, 0.15);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    AnimationClip made;
    for (std::size_t c = 0; c < kAnimationChannels; ++c) {
      std::vector<float> times;
      std::vector<float> values;
      double time = 0.0;
      for (std::size_t k = 0; k < kAnimationKeys; ++k) {
        times.push_back(static_cast<float>(time));
        time += gap(random);
        if (c % 3 == 1) {
          double q[4];
          double length = 0.0;
          for (double& component : q) {
            component = unit(random);
            length += component * component;
          }
          for (const double component : q) {
            values.push_back(static_cast<float>(component / std::sqrt(length)));
          }
        } else {
          for (int i = 0; i < 3; ++i) {
            values.push_back(static_cast<float>(offset(random)));
          }
        }
      }
      made.duration = std::max(made.duration, static_cast<double>(times.back()));
      made.times.push_back(std::move(times));
      made.values.push_back(std::move(values));
    }
    return made;
  }();
  return clip;
}

// One frame's output: translations, rotations and scales of every node.
struct AnimationFrame {
  std::vector<float> translations = std::vector<float>(3 * kAnimationNodes);
  std::vector<float> rotations = std::vector<float>(4 * kAnimationNodes);
  std::vector<float> scales = std::vector<float>(3 * kAnimationNodes);
};

class OurAnimation {
 public:
  OurAnimation() : written(kAnimationChannels) {
    const AnimationClip& clip = animationClip();
    std::vector<Animation::Sampler> samplers;
    std::vector<Animation::Channel> channels;
    for (std::size_t c = 0; c < kAnimationChannels; ++c) {
      samplers.push_back({clip.times[c].data(), kAnimationKeys, clip.values[c].data(),
                          Animation::Interpolation::linear});
      channels.push_back(
          {c, static_cast<std::int32_t>(c / 3), static_cast<Animation::Path>(c % 3)});
    }
    animation.reset(Animation::getAnimation(samplers.data(), samplers.size(), channels.data(),
                                            channels.size()));
  }
  bool operator()(double time, AnimationFrame& out) {
    std::size_t count = 0;
    return animation != nullptr &&
           animation->sample(time, out.translations.data(), out.rotations.data(), out.scales.data(),
                             written.data(), &count);
  }

 private:
  std::unique_ptr<Animation> animation;
  std::vector<std::int32_t> written;
};

__attribute__((noinline)) void glmAnimationFrame(const AnimationClip& clip, double time,
                                                 AnimationFrame& out) {
  for (std::size_t c = 0; c < kAnimationChannels; ++c) {
    const std::vector<float>& times = clip.times[c];
    const float* v = clip.values[c].data();
    const std::size_t node = c / 3;
    const std::size_t width = c % 3 == 1 ? 4 : 3;
    std::size_t k = 0;
    double u = 0.0;
    if (time >= times.back()) {
      k = kAnimationKeys - 2;
      u = 1.0;
    } else if (time > times.front()) {
      k = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) -
                                   times.begin()) -
          1;
      u = (time - times[k]) / (static_cast<double>(times[k + 1]) - times[k]);
    }
    const float* a = v + width * k;
    const float* b = a + width;
    if (width == 4) {
      const glm::dquat q =
          glm::slerp(glm::dquat(a[3], a[0], a[1], a[2]), glm::dquat(b[3], b[0], b[1], b[2]), u);
      float* r = &out.rotations[4 * node];
      r[0] = static_cast<float>(q.x);
      r[1] = static_cast<float>(q.y);
      r[2] = static_cast<float>(q.z);
      r[3] = static_cast<float>(q.w);
    } else {
      const glm::dvec3 p = glm::mix(glm::dvec3(a[0], a[1], a[2]), glm::dvec3(b[0], b[1], b[2]), u);
      float* t = c % 3 == 0 ? &out.translations[3 * node] : &out.scales[3 * node];
      t[0] = static_cast<float>(p.x);
      t[1] = static_cast<float>(p.y);
      t[2] = static_cast<float>(p.z);
    }
  }
}

class GlmAnimation {
 public:
  bool operator()(double time, AnimationFrame& out) {
    glmAnimationFrame(animationClip(), time, out);
    return true;
  }
};

// GLM's frames against ours at times on, between and beyond keys: each value
// within 1e-5 (float rounding of values up to 2, and GLM's slerp, which
// turns to a linear blend for keys close together), a rotation's sign aside.
bool sameAnimationFrames() {
  OurAnimation ours;
  GlmAnimation glm;
  for (const double time : {-1.0, 0.0, 0.3, 1.7, 2.95, 100.0}) {
    AnimationFrame a;
    AnimationFrame b;
    if (!ours(time, a) || !glm(time, b)) {
      return false;
    }
    for (std::size_t i = 0; i < a.translations.size(); ++i) {
      if (std::fabs(a.translations[i] - b.translations[i]) > 1e-5 ||
          std::fabs(a.scales[i] - b.scales[i]) > 1e-5) {
        return false;
      }
    }
    for (std::size_t n = 0; n < kAnimationNodes; ++n) {
      float same = 0.0F;
      float opposite = 0.0F;
      for (std::size_t i = 4 * n; i < 4 * n + 4; ++i) {
        same = std::max(same, std::fabs(a.rotations[i] - b.rotations[i]));
        opposite = std::max(opposite, std::fabs(a.rotations[i] + b.rotations[i]));
      }
      if (std::min(same, opposite) > 1e-5F) {
        return false;
      }
    }
  }
  return true;
}

template <typename Side>
void animationSample(benchmark::State& state) {
  if (!sameAnimationFrames()) {
    state.SkipWithError("GLM's frames differ from ours beyond float rounding");
    return;
  }
  Side side;
  AnimationFrame out;
  const double duration = animationClip().duration;
  double time = 0.0;
  for (auto _ : state) {
    if (!side(time, out)) {
      state.SkipWithError("sample refused");
      return;
    }
    benchmark::DoNotOptimize(out.rotations.data());
    benchmark::ClobberMemory();
    time += 1.0 / 60;
    if (time > duration) {
      time = 0.0;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kAnimationChannels));
}

void animationSampleOurs(benchmark::State& state) { animationSample<OurAnimation>(state); }
void animationSampleGlm(benchmark::State& state) { animationSample<GlmAnimation>(state); }

BENCHMARK(animationSampleOurs);
BENCHMARK(animationSampleGlm);
// --- a glTF scene in one block ----------------------------------------------
// The frame above as glTF's arrays give it: translations, rotations and
// scales as floats indexed by node, each node's parent an earlier node
// picked at random or none, 1,000, 10,000 or 100,000 nodes. Our side is one
// Scene::setPoses call (on the widest path, or with the plain path forced),
// GLM's the same dmat4 loop reading the floats. In a changed-node frame 1 %
// of the nodes move: nodes picked at random, leaves and inner nodes alike,
// whose subtrees together hold 1 % of the scene, are listed, and the frame
// recomputes them and everything below them. Time is per node of the scene,
// so the changed-node frame's ratio to GLM's whole loop is its frame's.
// Before it is timed, each of our frames is checked bit for bit against the
// one-at-a-time loop of setPose, setProduct and copyColumnMajor.

struct FloatScene {
  std::vector<float> translations;
  std::vector<float> rotations;
  std::vector<float> scales;
  std::vector<std::int32_t> parents;
  std::vector<std::int32_t> changed;
};

const FloatScene& floatScene(std::size_t count) {
  static std::map<std::size_t, FloatScene> scenes;
  auto found = scenes.find(count);
  if (found != scenes.end()) {
    return found->second;
  }
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> offset(-2.0, 2.0);
  std::uniform_real_distribution<double> size(0.5, 1.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  FloatScene made;
  for (std::size_t i = 0; i < count; ++i) {
    double q[4];
    double length = 0.0;
    for (double& component : q) {
      component = unit(random);
      length += component * component;
    }
    for (const double component : q) {
      made.rotations.push_back(static_cast<float>(component / std::sqrt(length)));
    }
    for (int k = 0; k < 3; ++k) {
      made.translations.push_back(static_cast<float>(offset(random)));
      made.scales.push_back(static_cast<float>(size(random)));
    }
    std::uniform_int_distribution<std::int32_t> earlier(-1, static_cast<std::int32_t>(i) - 1);
    made.parents.push_back(i == 0 ? -1 : earlier(random));
  }
  // The moved nodes: picked at random, leaves and inner nodes alike, each
  // taken while the nodes it moves (it and those below it) fit in what is
  // left of 1 % of the scene and none of them moves already.
  std::vector<std::vector<std::size_t>> children(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (made.parents[i] >= 0) {
      children[static_cast<std::size_t>(made.parents[i])].push_back(i);
    }
  }
  std::vector<std::size_t> below(count, 1);
  for (std::size_t i = count; i-- > 0;) {
    if (made.parents[i] >= 0) {
      below[static_cast<std::size_t>(made.parents[i])] += below[i];
    }
  }
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = i;
  }
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> moves(count, false);
  std::size_t moved = 0;
  for (const std::size_t node : order) {
    if (moved + below[node] > count / 100) {
      continue;
    }
    bool free = true;
    for (std::size_t up = node;; up = static_cast<std::size_t>(made.parents[up])) {
      free = free && !moves[up];
      if (made.parents[up] < 0) {
        break;
      }
    }
    std::vector<std::size_t> walk = {node};
    for (std::size_t k = 0; k < walk.size() && free; ++k) {
      free = !moves[walk[k]];
      walk.insert(walk.end(), children[walk[k]].begin(), children[walk[k]].end());
    }
    if (!free) {
      continue;
    }
    for (const std::size_t n : walk) {
      moves[n] = true;
    }
    moved += walk.size();
    made.changed.push_back(static_cast<std::int32_t>(node));
  }
  return scenes.emplace(count, std::move(made)).first->second;
}

// The floats of the one-at-a-time loop, for the check.
std::vector<float> oneAtATimeFloats(const FloatScene& scene) {
  const std::size_t count = scene.parents.size();
  std::vector<Matrix> world(count);
  std::vector<float> out(16 * count);
  Matrix local;
  for (std::size_t i = 0; i < count; ++i) {
    double t[3];
    double q[4];
    double s[3];
    for (std::size_t k = 0; k < 3; ++k) {
      t[k] = scene.translations[3 * i + k];
      s[k] = scene.scales[3 * i + k];
    }
    for (std::size_t k = 0; k < 4; ++k) {
      q[k] = scene.rotations[4 * i + k];
    }
    local.setPose(t, q, s);
    const std::int32_t parent = scene.parents[i];
    if (parent < 0) {
      world[i].setCopy(&local);
    } else {
      world[i].setProduct(&world[static_cast<std::size_t>(parent)], &local);
    }
    float values[16];
    world[i].copyColumnMajor(values);
    std::memcpy(&out[16 * i], values, sizeof values);
  }
  return out;
}

__attribute__((noinline)) bool sceneCall(Scene& scene, const FloatScene& arrays,
                                         xform::detail::Path path, bool changedOnly, float* out) {
  return xform::detail::scenePosesOn(
      path, scene, arrays.translations.data(), arrays.rotations.data(), arrays.scales.data(),
      arrays.changed.data(), arrays.changed.size(), !changedOnly, out);
}

void sceneFrameOn(benchmark::State& state, xform::detail::Path path, bool changedOnly) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const FloatScene& arrays = floatScene(count);
  const std::unique_ptr<Scene> scene(Scene::getScene(arrays.parents.data(), count));
  std::vector<float> out(16 * count);
  if (!sceneCall(*scene, arrays, path, false, out.data()) ||
      !sceneCall(*scene, arrays, path, changedOnly, out.data()) ||
      out != oneAtATimeFloats(arrays)) {
    state.SkipWithError("the scene's frame differs from the one-at-a-time one");
    return;
  }
  for (auto _ : state) {
    sceneCall(*scene, arrays, path, changedOnly, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void sceneFrame(benchmark::State& state) { sceneFrameOn(state, xform::detail::kWidest, false); }
void sceneFramePlain(benchmark::State& state) {
  sceneFrameOn(state, xform::detail::Path::plain, false);
}
void sceneChangedFrame(benchmark::State& state) {
  sceneFrameOn(state, xform::detail::kWidest, true);
}

__attribute__((noinline)) void glmFloatFrame(const FloatScene& scene,
                                             std::vector<glm::dmat4>& world, float* out) {
  const glm::dmat4 identity(1.0);
  const std::size_t count = scene.parents.size();
  for (std::size_t i = 0; i < count; ++i) {
    const float* t = &scene.translations[3 * i];
    const float* q = &scene.rotations[4 * i];
    const float* s = &scene.scales[3 * i];
    const glm::dmat4 local = glm::translate(identity, glm::dvec3(t[0], t[1], t[2])) *
                             glm::mat4_cast(glm::dquat(q[3], q[0], q[1], q[2])) *
                             glm::scale(identity, glm::dvec3(s[0], s[1], s[2]));
    const std::int32_t parent = scene.parents[i];
    world[i] = parent < 0 ? local : world[static_cast<std::size_t>(parent)] * local;
    const glm::mat4 values(world[i]);
    std::memcpy(out + 16 * i, &values[0][0], sizeof(float) * 16);
  }
}

void sceneFrameGlm(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const FloatScene& arrays = floatScene(count);
  std::vector<glm::dmat4> world(count);
  std::vector<float> out(16 * count);
  glmFloatFrame(arrays, world, out.data());
  const std::vector<float> expected = oneAtATimeFloats(arrays);
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (std::fabs(static_cast<double>(out[k]) - static_cast<double>(expected[k])) >
        1e-4 * (1.0 + std::fabs(static_cast<double>(expected[k])))) {
      state.SkipWithError("GLM's frame differs from the one-at-a-time one");
      return;
    }
  }
  for (auto _ : state) {
    glmFloatFrame(arrays, world, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

#define TRANSFORM_SCENE_SIZES ->Arg(1'000)->Arg(10'000)->Arg(100'000)
BENCHMARK(sceneFrame) TRANSFORM_SCENE_SIZES;
BENCHMARK(sceneFramePlain) TRANSFORM_SCENE_SIZES;
BENCHMARK(sceneChangedFrame) TRANSFORM_SCENE_SIZES;
BENCHMARK(sceneFrameGlm) TRANSFORM_SCENE_SIZES;

// --- memory ---------------------------------------------------------------

// Heap bytes one matrix takes, allocator overhead included, against Eigen's.
void footprint(benchmark::State& state) {
  constexpr int kCount = 10'000;
  std::vector<Matrix*> matrices(kCount);
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    for (Matrix*& m : matrices) {
      m = new Matrix();
    }
    const std::size_t after = mallinfo2().uordblks;
    for (Matrix* m : matrices) {
      delete m;
    }
    state.counters["heapBytesPerMatrix"] = static_cast<double>(after - before) / kCount;
  }
  state.counters["requestedBytesPerMatrix"] =
      static_cast<double>(sizeof(Matrix) + sizeof(double*) * 4 + sizeof(double) * 16);
  state.counters["eigenBytesPerMatrix"] = static_cast<double>(sizeof(Eigen::Matrix4d));
}
BENCHMARK(footprint)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
