// The public operations take the widest code path the processor runs.
//
// The path tests elsewhere run each path by name and compare it with the
// plain one, so they pass whichever path the public operation chooses: a
// dispatch that silently fell back to plain code would go unnoticed. The
// paths may differ in one thing, a NaN's sign and payload, which the order of
// a product's operands decides. So each test here feeds in NaNs with distinct
// payloads, finds (on this build and processor) which bits the wide code and
// the plain code give, and where they differ requires the public operation
// to give the wide code's bits. Where the processor lacks the wide path, or
// the two codes happen to agree on these NaNs (a build whose own target
// already has the wide instructions, or a compiler that orders the operands
// alike), the bits cannot tell the paths apart and the test is skipped.

#include <gtest/gtest.h>

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdint>
#include <memory>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/stackMatrix.h"

namespace {

using namespace testing_support;
using xform::detail::Path;

// A quiet NaN carrying payload, negative if asked.
double nanWithPayload(std::uint64_t payload, bool negative) {
  return fromBits((negative ? 0xfff8000000000000 : 0x7ff8000000000000) | payload);
}

// Every entry a NaN of its own: a positive one numbered from first.
MatrixPtr allNaNs(std::uint64_t first, bool negative) {
  Table values;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      values[r][c] = nanWithPayload(
          first + static_cast<std::uint64_t>(r) * 4 + static_cast<std::uint64_t>(c), negative);
    }
  }
  return makeMatrix(values);
}

bool sameTables(const Table& a, const Table& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!sameBits(a[r][c], b[r][c])) {
        return false;
      }
    }
  }
  return true;
}

void tableOf(const Matrix& m, Table& out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = m.getPosition(r, c);
    }
  }
}

#if TRANSFORM_TESTS_WIDE_VECTORS && defined(__GNUC__) && defined(__x86_64__)
// What the processor and its operating system run, read from CPUID and XCR0
// here rather than through the library's own detection, which this checks:
// a detection that never reported a path would otherwise make every test of
// that path skip. AVX needs the instructions (leaf 1, ECX bit 28) and the
// system saving the YMM registers (OSXSAVE, ECX bit 27, and XCR0 bits 1 and
// 2); AVX2 is leaf 7's EBX bit 5 on top, and the fma path AVX2 with FMA
// (leaf 1, ECX bit 12).
struct ProcessorPaths {
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
};

ProcessorPaths askTheProcessor() {
  ProcessorPaths paths;
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1U << 27)) == 0 || (c & (1U << 28)) == 0) {
    return paths;
  }
  unsigned xcrLow = 0;
  unsigned xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 6U) != 6U) {
    return paths;
  }
  paths.avx = true;
  const bool fma = (c & (1U << 12)) != 0;
  paths.avx2 = __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1U << 5)) != 0;
  paths.fma = paths.avx2 && fma;
  return paths;
}

TEST(WidePath, TheLibraryRunsEveryWidePathTheProcessorRuns) {
  const ProcessorPaths processor = askTheProcessor();
  EXPECT_EQ(xform::detail::canRun(Path::avx), processor.avx);
  EXPECT_EQ(xform::detail::canRun(Path::avx2), processor.avx2);
  EXPECT_EQ(xform::detail::canRun(Path::fma), processor.fma);
}
#endif

TEST(WidePath, MultiplyMatrixAndSetProductTakeTheAvxCode) {
  if (!xform::detail::canRun(Path::avx)) {
    GTEST_SKIP() << "this processor or build has no AVX path";
  }
  MatrixPtr left = allNaNs(0x100, false);
  MatrixPtr right = allNaNs(0x200, true);
  Table plain;
  Table wide;
  xform::detail::productOn(Path::plain, *left, *right, plain);
  xform::detail::productOn(Path::avx, *left, *right, wide);
  if (sameTables(plain, wide)) {
    GTEST_SKIP() << "the AVX and plain products give the same NaNs in this build";
  }
  MatrixPtr product(left->multiplyMatrix(right.get()));
  EXPECT_TRUE(entriesAre(*product, wide)) << "multiplyMatrix did not take the AVX code";
  MatrixPtr target(new Matrix());
  ASSERT_TRUE(target->setProduct(left.get(), right.get()));
  EXPECT_TRUE(entriesAre(*target, wide)) << "setProduct did not take the AVX code";
}

TEST(WidePath, StackProductsTakeTheAvxCode) {
  if (!xform::detail::canRun(Path::avx)) {
    GTEST_SKIP() << "this processor or build has no AVX path";
  }
  MatrixPtr first = allNaNs(0x300, false);
  MatrixPtr second = allNaNs(0x400, true);
  MatrixPtr third = allNaNs(0x500, false);
  Matrix* const chain[] = {first.get(), second.get(), third.get()};
  MatrixPtr plainProduct(xform::detail::chainProduct(Path::plain, chain, 3));
  MatrixPtr wideProduct(xform::detail::chainProduct(Path::avx, chain, 3));
  Table plain;
  Table wide;
  tableOf(*plainProduct, plain);
  tableOf(*wideProduct, wide);
  if (sameTables(plain, wide)) {
    GTEST_SKIP() << "the AVX and plain chains give the same NaNs in this build";
  }
  stackMatrix stack;
  for (Matrix* m : chain) {
    stack.push(m);
  }
  MatrixPtr read(stackMatrix::getProduct(&stack));
  EXPECT_TRUE(entriesAre(*read, wide)) << "getProduct did not take the AVX code";
  MatrixPtr target(new Matrix());
  ASSERT_TRUE(stackMatrix::getProduct(&stack, target.get()));
  EXPECT_TRUE(entriesAre(*target, wide)) << "getProduct(stack, result) did not take the AVX code";
  MatrixPtr concatenated(stackMatrix::concatenate(&stack));
  EXPECT_TRUE(entriesAre(*concatenated, wide)) << "concatenate did not take the AVX code";
}

TEST(WidePath, GetLookAtTakesTheAvx2Code) {
  if (!xform::detail::canRun(Path::avx2)) {
    GTEST_SKIP() << "this processor or build has no AVX2 path";
  }
  const double eye[3] = {nanWithPayload(1, false), nanWithPayload(2, true),
                         nanWithPayload(3, false)};
  const double center[3] = {nanWithPayload(4, false), 0, nanWithPayload(5, true)};
  const double up[3] = {0, 1, nanWithPayload(6, false)};
  Table plain;
  Table wide;
  ASSERT_TRUE(xform::detail::lookAtOn(Path::plain, eye, center, up, plain));
  ASSERT_TRUE(xform::detail::lookAtOn(Path::avx2, eye, center, up, wide));
  if (sameTables(plain, wide)) {
    GTEST_SKIP() << "the AVX2 and plain views give the same NaNs in this build";
  }
  MatrixPtr view(Matrix::getLookAt(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0],
                                   up[1], up[2]));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(entriesAre(*view, wide)) << "getLookAt did not take the AVX2 code";
}

}  // namespace
