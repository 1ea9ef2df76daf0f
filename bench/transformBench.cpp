// This library side by side with Eigen's Matrix4d and GLM's dmat4 on the same
// work. bench/report.py turns a run into a table of ratios.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <Eigen/Core>
#include <chrono>
#include <cstddef>
#include <glm/mat4x4.hpp>
#include <memory>
#include <random>
#include <vector>

#include "transform/matrix.h"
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

Eigen::Matrix4d toEigen(Matrix& m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      e(r, c) = m.getPosition(r, c);
    }
  }
  return e;
}

glm::dmat4 toGlm(Matrix& m) {
  glm::dmat4 g;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      g[c][r] = m.getPosition(r, c);  // GLM is column-major: g[column][row]
    }
  }
  return g;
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

void getTransposed(benchmark::State& state) {
  auto matrices = makeMatrices(1);
  for (auto _ : state) {
    Matrix* t = matrices[0]->getTransposed();
    benchmark::DoNotOptimize(t);
    delete t;
  }
}
BENCHMARK(getTransposed);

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
// Each timed batch covers at least 100,000 matrices: many stacks of n for a
// small n, so the clock is read rarely. Time is reported per matrix.

constexpr std::size_t kBatchMatrices = 100'000;

std::size_t chainsPerBatch(std::size_t n) { return n >= kBatchMatrices ? 1 : kBatchMatrices / n; }

void concatenate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t chains = chainsPerBatch(n);
  auto matrices = makeMatrices(n);
  std::vector<stackMatrix> stacks(chains);
  for (auto _ : state) {
    for (stackMatrix& stack : stacks) {
      for (auto& m : matrices) {
        stack.push(m.get());
      }
    }
    const auto start = std::chrono::steady_clock::now();
    for (stackMatrix& stack : stacks) {
      Matrix* product = stackMatrix::concatenate(&stack);
      benchmark::DoNotOptimize(product);
      delete product;
    }
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chains * n));
}
BENCHMARK(concatenate)->Arg(10)->Arg(1000)->Arg(100'000)->UseManualTime();

Eigen::Matrix4d identityLike(const Eigen::Matrix4d& /*type*/) {
  return Eigen::Matrix4d::Identity();
}
glm::dmat4 identityLike(const glm::dmat4& /*type*/) { return glm::dmat4(1.0); }

template <typename Mat, typename Convert>
void chain(benchmark::State& state, Convert convert) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t chains = chainsPerBatch(n);
  auto source = makeMatrices(n);
  std::vector<Mat> matrices;
  matrices.reserve(n);
  for (auto& m : source) {
    matrices.push_back(convert(*m));
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t c = 0; c < chains; ++c) {
      Mat acc = identityLike(matrices.front());
      for (auto it = matrices.rbegin(); it != matrices.rend(); ++it) {
        acc = *it * acc;
      }
      auto* product = new Mat(acc);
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
BENCHMARK(eigenChain)->Arg(10)->Arg(1000)->Arg(100'000)->UseManualTime();
BENCHMARK(glmChain)->Arg(10)->Arg(1000)->Arg(100'000)->UseManualTime();

// Only loading the 16 entries of each of n matrices, with no product: the
// floor that each layout's memory traffic sets for a chain.
void readEntries(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto matrices = makeMatrices(n);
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
BENCHMARK(readEntries)->Arg(1000)->Arg(100'000);

void eigenReadEntries(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto source = makeMatrices(n);
  std::vector<Eigen::Matrix4d> matrices;
  matrices.reserve(n);
  for (auto& m : source) {
    matrices.push_back(toEigen(*m));
  }
  for (auto _ : state) {
    Eigen::Matrix4d sums = Eigen::Matrix4d::Zero();
    for (auto it = matrices.rbegin(); it != matrices.rend(); ++it) {
      sums += *it;
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(eigenReadEntries)->Arg(1000)->Arg(100'000);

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
