// Animations sampled at a time: every interpolation mode on every path at
// the edges of its keys, bit for bit against the formulas of the contract
// worked out here on their own, the key cursor played forward, backward and
// jumping, each refusal alone, and the formulas against long double.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "testSupport.h"
#include "transform/animation.h"
#include "transform/matrix.h"
#include "transform/scene.h"

using namespace testing_support;

namespace {

using Interpolation = Animation::Interpolation;
using Path = Animation::Path;
using AnimationPtr = std::unique_ptr<Animation>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int widthOf(Path path) { return path == Path::rotation ? 4 : 3; }

// A sampler's arrays held by the test.
struct Keys {
  std::vector<float> times;
  std::vector<float> values;
  Interpolation interpolation;

  Animation::Sampler sampler() const {
    return {times.data(), times.size(), values.data(), interpolation};
  }
};

// Keys at uneven times for a path: translations and scales of either sign
// and several magnitudes, rotations unit to float rounding (and not
// normalised), tangents for a cubic spline.
Keys makeKeys(Path path, Interpolation interpolation, std::size_t count) {
  Keys keys{{}, {}, interpolation};
  const float times[] = {0.25F, 0.5F, 1.0F, 1.125F, 2.0F, 3.5F};
  const int width = widthOf(path);
  for (std::size_t k = 0; k < count; ++k) {
    keys.times.push_back(times[k]);
    const int parts = interpolation == Interpolation::cubicSpline ? 3 : 1;
    for (int part = 0; part < parts; ++part) {
      const bool tangent = parts == 3 && part != 1;
      double value[4];
      for (int i = 0; i < width; ++i) {
        value[i] = std::sin(1.7 * static_cast<double>(k) + 0.9 * i + 0.3 * part) *
                   (tangent ? 2.0 : 1.0 + static_cast<double>(i));
      }
      if (path == Path::rotation && !tangent) {
        const double length = std::sqrt(value[0] * value[0] + value[1] * value[1] +
                                        value[2] * value[2] + value[3] * value[3]);
        for (double& component : value) {
          component /= length;
        }
      }
      for (int i = 0; i < width; ++i) {
        keys.values.push_back(static_cast<float>(value[i]));
      }
    }
  }
  return keys;
}

// The contract's value of one channel at time, worked out here: the clamp,
// the key k by a linear scan, u, and each mode's formula in the order the
// contract writes it.
std::array<double, 4> expectedValue(const Keys& keys, Path path, double time) {
  const std::size_t n = keys.times.size();
  const auto width = static_cast<std::size_t>(widthOf(path));
  const bool cubic = keys.interpolation == Interpolation::cubicSpline;
  const std::size_t perKey = cubic ? 3 * width : width;
  const auto value = [&](std::size_t k, std::size_t part, std::size_t i) -> double {
    return keys.values[perKey * k + part * width + i];
  };
  const std::size_t middle = cubic ? 1 : 0;
  std::array<double, 4> out = {kNaN, kNaN, kNaN, kNaN};
  std::size_t held = n;
  if (n == 1 || time < keys.times[0]) {
    held = 0;
  } else if (time >= keys.times[n - 1]) {
    held = n - 1;
  }
  std::size_t k = 0;
  while (held == n && !(keys.times[k] <= time && time < keys.times[k + 1])) {
    ++k;
  }
  if (held == n && keys.interpolation == Interpolation::step) {
    held = k;
  }
  if (held != n) {
    for (std::size_t i = 0; i < width; ++i) {
      out[i] = value(held, middle, i);
    }
    return out;
  }
  const double t0 = keys.times[k];
  const double t1 = keys.times[k + 1];
  const double u = (time - t0) / (t1 - t0);
  if (!cubic && path == Path::rotation) {
    const double a[4] = {value(k, 0, 0), value(k, 0, 1), value(k, 0, 2), value(k, 0, 3)};
    const double b[4] = {value(k + 1, 0, 0), value(k + 1, 0, 1), value(k + 1, 0, 2),
                         value(k + 1, 0, 3)};
    double q[4];
    EXPECT_TRUE(Matrix::interpolateQuaternion(a, b, u, q));
    return {q[0], q[1], q[2], q[3]};
  }
  if (!cubic) {
    for (std::size_t i = 0; i < width; ++i) {
      out[i] = value(k, 0, i) + (value(k + 1, 0, i) - value(k, 0, i)) * u;
    }
    return out;
  }
  const double d = t1 - t0;
  const double u2 = u * u;
  const double u3 = u2 * u;
  const double h00 = (2.0 * u3 - 3.0 * u2) + 1.0;
  const double h10 = (u3 - 2.0 * u2) + u;
  const double h01 = 3.0 * u2 - 2.0 * u3;
  const double h11 = u3 - u2;
  for (std::size_t i = 0; i < width; ++i) {
    out[i] = ((h00 * value(k, 1, i) + h10 * (d * value(k, 2, i))) + h01 * value(k + 1, 1, i)) +
             h11 * (d * value(k + 1, 0, i));
  }
  if (path == Path::rotation) {
    const double length =
        std::sqrt(((out[0] * out[0] + out[1] * out[1]) + out[2] * out[2]) + out[3] * out[3]);
    for (double& component : out) {
      component /= length;
    }
  }
  return out;
}

// One channel on node 2 of 4, so that the value's place in the arrays is
// checked too; every other entry keeps its sentinel.
struct OneChannel {
  Keys keys;
  Path path;
  AnimationPtr animation;

  OneChannel(Path p, Interpolation interpolation, std::size_t count)
      : keys(makeKeys(p, interpolation, count)), path(p) {
    const Animation::Sampler sampler = keys.sampler();
    const Animation::Channel channel = {0, 2, path};
    animation.reset(Animation::getAnimation(&sampler, 1, &channel, 1));
  }
};

constexpr std::int32_t kNode = 2;
constexpr float kSentinel = -7.5F;

// Samples in floats and doubles at time and checks the channel's bits, the
// sentinels around them and the written list.
void expectSample(OneChannel& one, double time) {
  const std::array<double, 4> expected = expectedValue(one.keys, one.path, time);
  const int width = widthOf(one.path);
  std::vector<double> doubles[3];
  std::vector<float> floats[3];
  for (int p = 0; p < 3; ++p) {
    doubles[p].assign(16, kSentinel);
    floats[p].assign(16, kSentinel);
  }
  std::int32_t written[2] = {-1, -1};
  std::size_t writtenCount = 99;
  ASSERT_TRUE(one.animation->sample(time, doubles[0].data(), doubles[1].data(), doubles[2].data(),
                                    written, &writtenCount))
      << "time " << time;
  EXPECT_EQ(writtenCount, 1U);
  EXPECT_EQ(written[0], kNode);
  EXPECT_EQ(written[1], -1);
  writtenCount = 99;
  ASSERT_TRUE(one.animation->sample(time, floats[0].data(), floats[1].data(), floats[2].data(),
                                    written, &writtenCount));
  EXPECT_EQ(writtenCount, 1U);
  const auto p = static_cast<std::size_t>(one.path);
  for (int q = 0; q < 3; ++q) {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::size_t at = static_cast<std::size_t>(kNode) * static_cast<std::size_t>(width);
      if (static_cast<std::size_t>(q) == p && i >= at && i < at + static_cast<std::size_t>(width)) {
        const double value = expected[i - at];
        EXPECT_TRUE(sameBits(doubles[q][i], value))
            << "time " << time << ", component " << i - at << ": " << doubles[q][i] << ", expected "
            << value;
        EXPECT_TRUE(sameBits(floats[q][i], static_cast<float>(value)))
            << "time " << time << ", component " << i - at << " as float";
      } else {
        EXPECT_EQ(doubles[q][i], kSentinel);
        EXPECT_EQ(floats[q][i], kSentinel);
      }
    }
  }
}

struct ModeCase {
  const char* name;
  Path path;
  Interpolation interpolation;
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

const ModeCase kModes[] = {
    {"StepTranslation", Path::translation, Interpolation::step},
    {"StepRotation", Path::rotation, Interpolation::step},
    {"StepScale", Path::scale, Interpolation::step},
    {"LinearTranslation", Path::translation, Interpolation::linear},
    {"LinearRotation", Path::rotation, Interpolation::linear},
    {"LinearScale", Path::scale, Interpolation::linear},
    {"CubicTranslation", Path::translation, Interpolation::cubicSpline},
    {"CubicRotation", Path::rotation, Interpolation::cubicSpline},
    {"CubicScale", Path::scale, Interpolation::cubicSpline},
};

class AnimationMode : public ::testing::TestWithParam<ModeCase> {};

// Before the first key, exactly on each key, between keys (the last two
// among them), on the last key and far after it, and jumps backwards, in
// one order that moves the cursor every way.
TEST_P(AnimationMode, GivesTheContractsBitsAtTheEdges) {
  const ModeCase& mode = GetParam();
  OneChannel one(mode.path, mode.interpolation, 6);
  ASSERT_NE(one.animation, nullptr);
  const double times[] = {-1e30, 0.0,  0.25, 0.3,   0.5,  0.75, 1.0,  1.0625,  1.125, 1.9,
                          2.0,   3.0,  3.49, 3.5,   4.0,  1e30, 0.26, 3.4,     0.24,  2.5,
                          1.1,   1.13, 0.5,  0.499, 0.25, 0.2,  3.5,  3.499999};
  for (const double time : times) {
    expectSample(one, time);
  }
}

// Frames 1/60 s apart played forward twice over (the second time after a
// jump back to the start), backward, and at random times: the bits never
// depend on where the cursor was.
TEST_P(AnimationMode, FindsTheSameKeysWhereverTheCursorIs) {
  const ModeCase& mode = GetParam();
  OneChannel one(mode.path, mode.interpolation, 6);
  ASSERT_NE(one.animation, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    for (int frame = 0; frame < 240; frame += 7) {
      expectSample(one, frame / 60.0);
    }
  }
  for (int frame = 240; frame >= 0; frame -= 11) {
    expectSample(one, frame / 60.0);
  }
  std::uint64_t state = 43;
  for (int i = 0; i < 40; ++i) {
    state = state * 6364136223846793005U + 1442695040888963407U;
    expectSample(one, static_cast<double>(state >> 11) * 0x1p-53 * 4.0 - 0.25);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AnimationMode, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

// One key: its value at every time, before, on and after it (a cubic spline
// needs two, and is refused with one below).
TEST(AnimationSingleKey, HoldsItsValue) {
  for (const ModeCase& mode : kModes) {
    if (mode.interpolation == Interpolation::cubicSpline) {
      continue;
    }
    SCOPED_TRACE(mode.name);
    OneChannel one(mode.path, mode.interpolation, 1);
    ASSERT_NE(one.animation, nullptr);
    for (const double time : {-1.0, 0.25, 0.5, 1e300}) {
      expectSample(one, time);
    }
  }
}

// Several channels at once: each node's paths land at that node, nodes no
// channel sets keep what they held, the written list holds each node once
// in increasing order, and a sampler may drive several channels.
TEST(AnimationChannels, WriteEachNodeOnceAtItsPlace) {
  const Keys move = makeKeys(Path::translation, Interpolation::linear, 4);
  const Keys turn = makeKeys(Path::rotation, Interpolation::cubicSpline, 5);
  const Keys grow = makeKeys(Path::scale, Interpolation::step, 3);
  const Animation::Sampler samplers[] = {move.sampler(), turn.sampler(), grow.sampler()};
  const Animation::Channel channels[] = {
      {1, 5, Path::rotation}, {0, 5, Path::translation}, {0, 0, Path::scale},
      {2, 3, Path::scale},    {0, 3, Path::translation},
  };
  const AnimationPtr animation(Animation::getAnimation(samplers, 3, channels, 5));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->getChannelCount(), 5U);
  EXPECT_EQ(animation->getNodeCount(), 6U);
  EXPECT_EQ(animation->getNodeListSize(), 3U);
  EXPECT_EQ(animation->getStartTime(), 0.25);
  EXPECT_EQ(animation->getEndTime(), 2.0);
  std::vector<float> t(18, kSentinel);
  std::vector<float> r(24, kSentinel);
  std::vector<float> s(18, kSentinel);
  std::int32_t written[5] = {-1, -1, -1, -1, -1};
  std::size_t count = 0;
  const double time = 0.8;
  ASSERT_TRUE(animation->sample(time, t.data(), r.data(), s.data(), written, &count));
  ASSERT_EQ(count, 3U);
  EXPECT_EQ(written[0], 0);
  EXPECT_EQ(written[1], 3);
  EXPECT_EQ(written[2], 5);
  EXPECT_EQ(written[3], -1);
  const auto expectAt = [&](const std::vector<float>& out, const Keys& keys, Path path, int node) {
    const std::array<double, 4> expected = expectedValue(keys, path, time);
    for (int i = 0; i < widthOf(path); ++i) {
      EXPECT_TRUE(sameBits(out[static_cast<std::size_t>(node * widthOf(path) + i)],
                           static_cast<float>(expected[static_cast<std::size_t>(i)])))
          << "node " << node << ", component " << i;
    }
  };
  expectAt(t, move, Path::translation, 5);
  expectAt(t, move, Path::translation, 3);
  expectAt(r, turn, Path::rotation, 5);
  expectAt(s, move, Path::scale, 0);
  expectAt(s, grow, Path::scale, 3);
  for (const std::size_t untouched :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(t[3 * untouched + i], kSentinel);
    }
    EXPECT_EQ(r[4 * untouched], kSentinel);
  }
  EXPECT_EQ(s[3], kSentinel);
}

// No channels: nothing read or written but the count, arrays null or not.
TEST(AnimationChannels, NoneWritesNothing) {
  const AnimationPtr animation(Animation::getAnimation(nullptr, 0, nullptr, 0));
  ASSERT_NE(animation, nullptr);
  std::size_t count = 99;
  EXPECT_TRUE(
      animation->sample(1.0, static_cast<float*>(nullptr), nullptr, nullptr, nullptr, &count));
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(animation->getNodeCount(), 0U);
  EXPECT_EQ(animation->getEndTime(), 0.0);
}

// Each row makes an animation refused for one reason alone.
struct BadAnimation {
  const char* name;
  void (*spoil)(std::vector<Animation::Sampler>& samplers,
                std::vector<Animation::Channel>& channels, std::vector<float>& times,
                std::vector<float>& values, std::vector<float>& cubicValues);
};

void PrintTo(const BadAnimation& row, std::ostream* out) { *out << row.name; }

// The base the rows spoil: a linear rotation sampler (3 keys) on node 1 and
// a cubic translation sampler (2 keys) on node 0; times and values hold the
// rotation sampler's arrays, cubicValues the translation's in-tangents,
// values and out-tangents.
const BadAnimation kBadAnimations[] = {
    {"NullSamplers", [](auto& s, auto&, auto&, auto&, auto&) { s.clear(); }},
    {"NullChannels", [](auto&, auto& c, auto&, auto&, auto&) { c.clear(); }},
    {"NullTimes", [](auto& s, auto&, auto&, auto&, auto&) { s[0].times = nullptr; }},
    {"NullValues", [](auto& s, auto&, auto&, auto&, auto&) { s[1].values = nullptr; }},
    {"NoKeys", [](auto& s, auto&, auto&, auto&, auto&) { s[0].keyCount = 0; }},
    {"CubicWithOneKey", [](auto& s, auto&, auto&, auto&, auto&) { s[1].keyCount = 1; }},
    {"UnknownInterpolation", [](auto& s, auto&, auto&, auto&,
                                auto&) { s[0].interpolation = static_cast<Interpolation>(3); }},
    {"NaNTime", [](auto&, auto&, auto& t, auto&, auto&) { t[1] = static_cast<float>(kNaN); }},
    {"InfiniteTime", [](auto&, auto&, auto& t, auto&, auto&) { t[2] = static_cast<float>(kInf); }},
    {"EqualTimes", [](auto&, auto&, auto& t, auto&, auto&) { t[1] = t[0]; }},
    {"DecreasingTimes", [](auto&, auto&, auto& t, auto&, auto&) { t[2] = 0.1F; }},
    {"SamplerOutOfRange", [](auto&, auto& c, auto&, auto&, auto&) { c[1].sampler = 2; }},
    {"NegativeNode", [](auto&, auto& c, auto&, auto&, auto&) { c[0].node = -1; }},
    {"UnknownPath", [](auto&, auto& c, auto&, auto&, auto&) { c[1].path = static_cast<Path>(3); }},
    {"TwoChannelsOnOnePath",
     [](auto&, auto& c, auto&, auto&, auto&) {
       c.push_back({1, 0, Path::translation});
     }},
    {"RotationAndTranslationFromOneSampler",
     [](auto&, auto& c, auto&, auto&, auto&) {
       c.push_back({0, 4, Path::translation});
     }},
    {"NaNValue", [](auto&, auto&, auto&, auto& v, auto&) { v[5] = static_cast<float>(kNaN); }},
    {"NaNTangent",
     [](auto&, auto&, auto&, auto&, auto& cubic) { cubic[14] = static_cast<float>(kNaN); }},
    {"InfiniteValue",
     [](auto&, auto&, auto&, auto& v, auto&) { v[11] = static_cast<float>(-kInf); }},
    {"ZeroRotationKey",
     [](auto&, auto&, auto&, auto& v, auto&) { std::fill(v.begin() + 4, v.begin() + 8, 0.0F); }},
    {"RotationKeyTooLong", [](auto&, auto&, auto&, auto& v, auto&) { v[8] = 1.1F; }},
};

class AnimationRefusal : public ::testing::TestWithParam<BadAnimation> {};

TEST_P(AnimationRefusal, GivesNullptr) {
  std::vector<float> times = {0.0F, 0.5F, 1.0F};
  // Three unit keys (x, y, z, w); the last is (1, 0, 0, 0).
  std::vector<float> values = {0, 0, 0, 1, 0, 0.6F, 0, 0.8F, 1, 0, 0, 0};
  const std::vector<float> cubicTimes = {0.0F, 2.0F};
  std::vector<float> cubicValues(18, 0.5F);
  std::vector<Animation::Sampler> samplers = {
      {times.data(), 3, values.data(), Interpolation::linear},
      {cubicTimes.data(), 2, cubicValues.data(), Interpolation::cubicSpline},
  };
  std::vector<Animation::Channel> channels = {{0, 1, Path::rotation}, {1, 0, Path::translation}};
  {
    const AnimationPtr good(Animation::getAnimation(samplers.data(), samplers.size(),
                                                    channels.data(), channels.size()));
    ASSERT_NE(good, nullptr);
  }
  GetParam().spoil(samplers, channels, times, values, cubicValues);
  const AnimationPtr bad(Animation::getAnimation(samplers.empty() ? nullptr : samplers.data(), 2,
                                                 channels.empty() ? nullptr : channels.data(),
                                                 channels.size() > 2 ? 3 : 2));
  EXPECT_EQ(bad, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnimationRefusal, ::testing::ValuesIn(kBadAnimations),
                         [](const ::testing::TestParamInfo<BadAnimation>& p) {
                           return p.param.name;
                         });

// A cubic spline rotation whose keys and tangents cancel halfway: zero
// length, no direction. Each refusal of sample alone: false, and nothing
// written, the other channels' values and the written list included.
TEST(AnimationSampleRefusal, WritesNothing) {
  const float times[] = {0.0F, 1.0F};
  // in-tangent, value, out-tangent of each key: the values are opposite, the
  // tangents 0, so the curve passes through 0 at u = 1/2.
  const float turn[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0};
  const float move[] = {0, 0, 0, 1, 2, 3};
  const Animation::Sampler samplers[] = {{times, 2, turn, Interpolation::cubicSpline},
                                         {times, 2, move, Interpolation::linear}};
  const Animation::Channel channels[] = {{0, 0, Path::rotation}, {1, 1, Path::translation}};
  const AnimationPtr animation(Animation::getAnimation(samplers, 2, channels, 2));
  ASSERT_NE(animation, nullptr);
  struct Row {
    const char* name;
    double time;
    bool nullTranslations;
    bool nullRotations;
    bool nullWritten;
    bool nullCount;
  };
  const Row rows[] = {
      {"ZeroRotation", 0.5, false, false, false, false},
      {"NaNTime", kNaN, false, false, false, false},
      {"InfiniteTime", -kInf, false, false, false, false},
      {"NullTranslations", 0.25, true, false, false, false},
      {"NullRotations", 0.25, false, true, false, false},
      {"NullWritten", 0.25, false, false, true, false},
      {"NullCount", 0.25, false, false, false, true},
  };
  for (const Row& row : rows) {
    std::vector<double> t(6, kSentinel);
    std::vector<double> r(8, kSentinel);
    std::int32_t written[2] = {-1, -1};
    std::size_t count = 99;
    EXPECT_FALSE(animation->sample(
        row.time, row.nullTranslations ? nullptr : t.data(), row.nullRotations ? nullptr : r.data(),
        nullptr, row.nullWritten ? nullptr : written, row.nullCount ? nullptr : &count))
        << row.name;
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](double v) { return v == kSentinel; }))
        << row.name;
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](double v) { return v == kSentinel; }))
        << row.name;
    EXPECT_EQ(written[0], -1) << row.name;
    EXPECT_EQ(count, 99U) << row.name;
  }
  // The scale array no channel needs may be null; the rotation just off the
  // zero is taken.
  std::vector<float> t(6);
  std::vector<float> r(8);
  std::int32_t written[2];
  std::size_t count = 0;
  EXPECT_TRUE(animation->sample(0.25, t.data(), r.data(), nullptr, written, &count));
  EXPECT_EQ(count, 2U);
}

// The formulas against long double evaluations of the curves they round:
// linear and cubic translations within a few units in the last place of
// their terms' magnitudes, linear and cubic rotations (unit length) within
// a few units in the last place of 1.
TEST(AnimationAccuracy, AgreesWithLongDouble) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "no trustworthy long double functions under Emscripten";
#endif
  using Wide = long double;
  constexpr double kUnit = std::numeric_limits<double>::epsilon();
  for (const ModeCase& mode : kModes) {
    if (mode.interpolation == Interpolation::step) {
      continue;
    }
    OneChannel one(mode.path, mode.interpolation, 6);
    ASSERT_NE(one.animation, nullptr);
    const Keys& keys = one.keys;
    const auto width = static_cast<std::size_t>(widthOf(mode.path));
    const bool cubic = mode.interpolation == Interpolation::cubicSpline;
    const std::size_t perKey = cubic ? 3 * width : width;
    for (int step = 1; step < 200; ++step) {
      const double time = 0.25 + step * (3.25 / 200);
      std::size_t k = 0;
      while (!(keys.times[k + 1] > time)) {
        ++k;
      }
      const Wide d = static_cast<Wide>(keys.times[k + 1]) - keys.times[k];
      const Wide u = (time - static_cast<Wide>(keys.times[k])) / d;
      Wide wide[4] = {};
      Wide magnitude = 0;
      for (std::size_t i = 0; i < width; ++i) {
        const auto at = [&](std::size_t key, std::size_t part) -> Wide {
          return keys.values[perKey * key + part * width + i];
        };
        if (!cubic) {
          wide[i] = at(k, 0) + (at(k + 1, 0) - at(k, 0)) * u;
          magnitude = std::max({magnitude, std::fabs(at(k, 0)), std::fabs(at(k + 1, 0))});
        } else {
          const Wide h00 = 2 * u * u * u - 3 * u * u + 1;
          const Wide h10 = u * u * u - 2 * u * u + u;
          const Wide h01 = -2 * u * u * u + 3 * u * u;
          const Wide h11 = u * u * u - u * u;
          wide[i] =
              h00 * at(k, 1) + h10 * d * at(k, 2) + h01 * at(k + 1, 1) + h11 * d * at(k + 1, 0);
          magnitude = std::max({magnitude, std::fabs(at(k, 1)), std::fabs(d * at(k, 2)),
                                std::fabs(at(k + 1, 1)), std::fabs(d * at(k + 1, 0))});
        }
      }
      if (mode.path == Path::rotation) {
        if (!cubic) {
          // slerp of the normalised keys, the shorter arc.
          Wide a[4];
          Wide b[4];
          Wide la = 0;
          Wide lb = 0;
          for (std::size_t i = 0; i < 4; ++i) {
            la += static_cast<Wide>(keys.values[4 * k + i]) * keys.values[4 * k + i];
            lb += static_cast<Wide>(keys.values[4 * k + 4 + i]) * keys.values[4 * k + 4 + i];
          }
          Wide cosine = 0;
          for (std::size_t i = 0; i < 4; ++i) {
            a[i] = keys.values[4 * k + i] / std::sqrt(la);
            b[i] = keys.values[4 * k + 4 + i] / std::sqrt(lb);
            cosine += a[i] * b[i];
          }
          const Wide sign = cosine < 0 ? -1 : 1;
          const Wide angle = std::acos(std::min<Wide>(1, sign * cosine));
          for (std::size_t i = 0; i < 4; ++i) {
            wide[i] = (std::sin((1 - u) * angle) * a[i] + std::sin(u * angle) * sign * b[i]) /
                      std::sin(angle);
          }
        }
        Wide length = 0;
        for (const Wide component : wide) {
          length += component * component;
        }
        for (Wide& component : wide) {
          component /= std::sqrt(length);
        }
        magnitude = 1;
      }
      std::vector<double> out[3] = {std::vector<double>(24), std::vector<double>(24),
                                    std::vector<double>(24)};
      std::int32_t written[1];
      std::size_t count = 0;
      ASSERT_TRUE(one.animation->sample(time, out[0].data(), out[1].data(), out[2].data(), written,
                                        &count));
      const std::vector<double>& values = out[static_cast<std::size_t>(mode.path)];
      for (std::size_t i = 0; i < width; ++i) {
        const double ours = values[static_cast<std::size_t>(kNode) * width + i];
        EXPECT_LE(std::fabs(ours - wide[i]), 8 * kUnit * magnitude)
            << mode.name << " at " << time << ", component " << i;
      }
    }
  }
}

}  // namespace

namespace {

// A sampled frame fed to a scene as its changed-node frame gives the floats
// the whole frame gives from the same arrays.
TEST(AnimationIntoScene, ChangedNodesGiveTheWholeFramesFloats) {
  const std::int32_t parents[] = {-1, 0, 1, 1, 0, 4};
  const std::unique_ptr<Scene> scene(Scene::getScene(parents, 6));
  const std::unique_ptr<Scene> whole(Scene::getScene(parents, 6));
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(whole, nullptr);
  const Keys move = makeKeys(Path::translation, Interpolation::linear, 5);
  const Keys turn = makeKeys(Path::rotation, Interpolation::cubicSpline, 4);
  const Animation::Sampler samplers[] = {move.sampler(), turn.sampler()};
  const Animation::Channel channels[] = {{0, 4, Path::translation}, {1, 2, Path::rotation}};
  const AnimationPtr animation(Animation::getAnimation(samplers, 2, channels, 2));
  ASSERT_NE(animation, nullptr);
  std::vector<float> t(18, 0.5F);
  std::vector<float> r(24, 0.0F);
  std::vector<float> s(18, 1.0F);
  for (std::size_t n = 0; n < 6; ++n) {
    r[4 * n + 3] = 1.0F;
  }
  std::vector<float> ours(96);
  std::vector<float> expected(96);
  ASSERT_TRUE(scene->setPoses(t.data(), r.data(), s.data(), ours.data()));
  std::int32_t written[2];
  std::size_t count = 0;
  for (int frame = 0; frame < 150; frame += 13) {
    ASSERT_TRUE(animation->sample(frame / 60.0, t.data(), r.data(), s.data(), written, &count));
    ASSERT_TRUE(scene->setPoses(t.data(), r.data(), s.data(), written, count, ours.data()));
    ASSERT_TRUE(whole->setPoses(t.data(), r.data(), s.data(), expected.data()));
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(sameBits(ours[i], expected[i])) << "frame " << frame << ", float " << i;
    }
  }
}

}  // namespace
