// Prints keys of every interpolation on every path and this library's
// samples of them as JSON, for tests/threeJs/compare.mjs to sample the same
// keys with three.js and report how far the two lie apart.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "transform/animation.h"

namespace {

// splitmix64: the same keys everywhere.
class Generator {
 public:
  // Each call advances the state by a fixed odd step and mixes a copy of it, so the same seed
  // gives the same sequence on every platform.
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  double symmetric() {
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    z ^= z >> 31;
    // The top 53 bits, scaled by 2^-52, lie in [0, 2); subtracting 1 gives [-1, 1): for example z
    // >> 11 = 2^52 gives 0.0.
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  }

 private:
  std::uint64_t state_;
};

// Writes "name":[v0,v1,...] with no trailing comma; %.17g prints enough digits for each double to
// read back to the same value.
void printArray(const char* name, const std::vector<double>& values) {
  std::printf("\"%s\":[", name);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::printf("%s%.17g", i == 0 ? "" : ",", values[i]);
  }
  std::printf("]");
}

}  // namespace

int main() {
  using Interpolation = Animation::Interpolation;
  using Path = Animation::Path;
  constexpr int kKeys = 12;
  constexpr int kSamples = 400;
  // A fixed seed, so every run prints the same keys.
  Generator random(43);
  std::printf("{\"channels\":[\n");
  bool first = true;
  for (const auto interpolation :
       {Interpolation::step, Interpolation::linear, Interpolation::cubicSpline}) {
    for (const auto path : {Path::translation, Path::rotation, Path::scale}) {
      // A cubic spline key holds three groups of `width` values, the others one.
      const bool cubic = interpolation == Interpolation::cubicSpline;
      const int width = path == Path::rotation ? 4 : 3;
      std::vector<float> times;
      std::vector<float> values;
      double time = 0.0;
      for (int k = 0; k < kKeys; ++k) {
        times.push_back(static_cast<float>(time));
        // Each gap lies in [0.05, 0.45), so key times strictly increase.
        time += 0.05 + 0.2 * (random.symmetric() + 1.0);
        for (int part = 0; part < (cubic ? 3 : 1); ++part) {
          double key[4];
          double squared = 0.0;
          for (int i = 0; i < width; ++i) {
            key[i] = random.symmetric() * (path == Path::rotation ? 1.0 : 4.0);
            squared += key[i] * key[i];
          }
          // Rotation values are scaled to length 1, except the first and last group of a cubic
          // spline key.
          const bool unit = path == Path::rotation && (!cubic || part == 1);
          for (int i = 0; i < width; ++i) {
            values.push_back(static_cast<float>(unit ? key[i] / std::sqrt(squared) : key[i]));
          }
        }
      }
      const Animation::Sampler sampler = {times.data(), times.size(), values.data(), interpolation};
      const Animation::Channel channel = {0, 0, path};
      const std::unique_ptr<Animation> animation(Animation::getAnimation(&sampler, 1, &channel, 1));
      if (animation == nullptr) {
        return 1;
      }
      std::vector<double> sampleTimes;
      std::vector<double> samples;
      const double end = times.back();
      // kSamples + 1 times: the first kKeys are the key times themselves, then s = kKeys gives
      // -0.5 and s = kSamples gives end + 0.5, reaching past both ends.
      for (int s = 0; s <= kSamples; ++s) {
        // Every key's time exactly, then times spread over and beyond the keys.
        const double t = s < kKeys ? static_cast<double>(times[static_cast<std::size_t>(s)])
                                   : -0.5 + (end + 1.0) * (s - kKeys) / (kSamples - kKeys);
        double out[3][4] = {};
        std::int32_t written[1];
        std::size_t count = 0;
        // A failed sample returns 1 with the JSON left unfinished.
        if (!animation->sample(t, out[0], out[1], out[2], written, &count)) {
          return 1;
        }
        sampleTimes.push_back(t);
        for (int i = 0; i < width; ++i) {
          // Only the row indexed by the path's integer value is kept, and only its first `width`
          // entries.
          samples.push_back(out[static_cast<int>(path)][i]);
        }
      }
      // Every channel after the first is preceded by a comma and a newline.
      std::printf("%s{\"interpolation\":%d,\"path\":%d,", first ? "" : ",\n",
                  static_cast<int>(interpolation), static_cast<int>(path));
      printArray("times", std::vector<double>(times.begin(), times.end()));
      std::printf(",");
      printArray("values", std::vector<double>(values.begin(), values.end()));
      std::printf(",");
      printArray("sampleTimes", sampleTimes);
      std::printf(",");
      printArray("samples", samples);
      std::printf("}");
      first = false;
    }
  }
  std::printf("\n]}\n");
  return 0;
}
