// A glTF animation's channels sampled at a time. The keys are copied once,
// widened to double, so that each frame reads one contiguous block per
// sampler and the caller's float arrays need not outlive the object.

#include "transform/animation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "transform/kernels.h"
#include "transform/matrix.h"
#include "transform/pose.h"
#include "transform/quaternionArc.h"

namespace xform {

namespace {

constexpr int kPaths = 3;

int widthOf(Animation::Path path) { return path == Animation::Path::rotation ? 4 : 3; }

bool knownInterpolation(Animation::Interpolation interpolation) {
  return interpolation == Animation::Interpolation::step ||
         interpolation == Animation::Interpolation::linear ||
         interpolation == Animation::Interpolation::cubicSpline;
}

bool knownPath(Animation::Path path) {
  return path == Animation::Path::translation || path == Animation::Path::rotation ||
         path == Animation::Path::scale;
}

}  // namespace

struct Animation::Data {
  // One channel with its sampler's keys: times and values point into the
  // vectors below, which are not resized once the tracks are made.
  struct Track {
    const double* times;
    // Each key's width values, or its in-tangent, value and out-tangent for
    // a cubic spline.
    const double* values;
    std::size_t keyCount;
    // The key k found last (times[k] <= time < times[k + 1]), 0..n - 2.
    std::size_t cursor;
    Interpolation interpolation;
    int path;
    int width;
    // Where the channel's value goes in its output array: node x width.
    std::size_t offset;
    // A linear rotation's arc from each key to the next, worked out once:
    // a frame then only walks it, with the bits interpolateQuaternion
    // gives for the two keys.
    const detail::QuaternionArc* arcs;
  };

  std::vector<double> times;
  std::vector<double> values;
  std::vector<detail::QuaternionArc> arcs;
  std::vector<Track> tracks;
  // Each track's value of the frame being sampled, 4 doubles a track: the
  // whole frame is worked out before the first output is written.
  std::vector<double> frame;
  // The nodes set, each once, increasing.
  std::vector<std::int32_t> nodes;
  bool setsPath[kPaths] = {false, false, false};
  std::size_t nodeCount = 0;
  double startTime = 0.0;
  double endTime = 0.0;
};

Animation::Animation(std::unique_ptr<Data> contents) : data(std::move(contents)) {}

Animation::~Animation() = default;

Animation* Animation::getAnimation(const Sampler* samplers, std::size_t samplerCount,
                                   const Channel* channels, std::size_t channelCount) {
  if ((samplers == nullptr && samplerCount > 0) || (channels == nullptr && channelCount > 0)) {
    return nullptr;
  }
  for (std::size_t s = 0; s < samplerCount; ++s) {
    const Sampler& sampler = samplers[s];
    if (sampler.times == nullptr || sampler.values == nullptr || sampler.keyCount == 0 ||
        !knownInterpolation(sampler.interpolation) ||
        (sampler.interpolation == Interpolation::cubicSpline && sampler.keyCount < 2)) {
      return nullptr;
    }
    for (std::size_t k = 0; k < sampler.keyCount; ++k) {
      if (!std::isfinite(sampler.times[k]) ||
          (k > 0 && !(sampler.times[k - 1] < sampler.times[k]))) {
        return nullptr;
      }
    }
  }
  // Each sampler's width as its channels read it: 0 for an unused one.
  std::vector<int> widths(samplerCount, 0);
  std::vector<std::int64_t> nodePaths;
  nodePaths.reserve(channelCount);
  for (std::size_t c = 0; c < channelCount; ++c) {
    const Channel& channel = channels[c];
    if (channel.sampler >= samplerCount || channel.node < 0 || !knownPath(channel.path)) {
      return nullptr;
    }
    const int width = widthOf(channel.path);
    int& samplerWidth = widths[channel.sampler];
    if (samplerWidth != 0 && samplerWidth != width) {
      return nullptr;
    }
    samplerWidth = width;
    nodePaths.push_back(std::int64_t{channel.node} * kPaths + static_cast<int>(channel.path));
  }
  std::sort(nodePaths.begin(), nodePaths.end());
  if (std::adjacent_find(nodePaths.begin(), nodePaths.end()) != nodePaths.end()) {
    return nullptr;
  }

  // Every value a channel reads, checked before anything is kept.
  std::size_t timeCount = 0;
  std::size_t valueCount = 0;
  for (std::size_t s = 0; s < samplerCount; ++s) {
    const Sampler& sampler = samplers[s];
    const auto width = static_cast<std::size_t>(widths[s]);
    if (width == 0) {
      continue;
    }
    const bool cubic = sampler.interpolation == Interpolation::cubicSpline;
    const std::size_t perKey = cubic ? 3 * width : width;
    for (std::size_t i = 0; i < perKey * sampler.keyCount; ++i) {
      if (!std::isfinite(sampler.values[i])) {
        return nullptr;
      }
    }
    if (width == 4) {
      for (std::size_t k = 0; k < sampler.keyCount; ++k) {
        const float* key = sampler.values + perKey * k + (cubic ? width : 0);
        const double xyzw[4] = {key[0], key[1], key[2], key[3]};
        double unit[4];
        if (!detail::unitQuaternion(xyzw, unit)) {
          return nullptr;
        }
      }
    }
    timeCount += sampler.keyCount;
    valueCount += perKey * sampler.keyCount;
  }

  auto data = std::make_unique<Data>();
  data->times.reserve(timeCount);
  data->values.reserve(valueCount);
  // Where each used sampler's keys start in the two vectors, and its arcs
  // in the third.
  std::vector<std::pair<std::size_t, std::size_t>> starts(samplerCount);
  std::vector<std::size_t> arcStarts(samplerCount, 0);
  std::size_t arcCount = 0;
  for (std::size_t s = 0; s < samplerCount; ++s) {
    if (widths[s] == 4 && samplers[s].interpolation == Interpolation::linear) {
      arcCount += samplers[s].keyCount - 1;
    }
  }
  data->arcs.reserve(arcCount);
  for (std::size_t s = 0; s < samplerCount; ++s) {
    const Sampler& sampler = samplers[s];
    const auto width = static_cast<std::size_t>(widths[s]);
    if (width == 0) {
      continue;
    }
    const std::size_t perKey =
        sampler.interpolation == Interpolation::cubicSpline ? 3 * width : width;
    starts[s] = {data->times.size(), data->values.size()};
    data->times.insert(data->times.end(), sampler.times, sampler.times + sampler.keyCount);
    data->values.insert(data->values.end(), sampler.values,
                        sampler.values + perKey * sampler.keyCount);
    arcStarts[s] = data->arcs.size();
    if (width == 4 && sampler.interpolation == Interpolation::linear) {
      const double* keys = data->values.data() + starts[s].second;
      for (std::size_t k = 0; k + 1 < sampler.keyCount; ++k) {
        const double from[4] = {keys[4 * k], keys[4 * k + 1], keys[4 * k + 2], keys[4 * k + 3]};
        const double to[4] = {keys[4 * k + 4], keys[4 * k + 5], keys[4 * k + 6], keys[4 * k + 7]};
        detail::QuaternionArc arc{};
        // Cannot refuse: every key was checked above.
        detail::quaternionArc(from, to, arc);
        data->arcs.push_back(arc);
      }
    }
  }
  data->tracks.reserve(channelCount);
  data->frame.assign(4 * channelCount, 0.0);
  for (std::size_t c = 0; c < channelCount; ++c) {
    const Channel& channel = channels[c];
    const Sampler& sampler = samplers[channel.sampler];
    const int width = widthOf(channel.path);
    const auto node = static_cast<std::size_t>(channel.node);
    Data::Track track{};
    track.times = data->times.data() + starts[channel.sampler].first;
    track.values = data->values.data() + starts[channel.sampler].second;
    track.keyCount = sampler.keyCount;
    track.cursor = 0;
    track.interpolation = sampler.interpolation;
    track.path = static_cast<int>(channel.path);
    track.width = width;
    track.offset = node * static_cast<std::size_t>(width);
    track.arcs = data->arcs.data() + arcStarts[channel.sampler];
    data->tracks.push_back(track);
    data->setsPath[track.path] = true;
    data->nodeCount = std::max(data->nodeCount, node + 1);
    const double first = track.times[0];
    const double last = track.times[track.keyCount - 1];
    data->startTime = c == 0 ? first : std::min(data->startTime, first);
    data->endTime = c == 0 ? last : std::max(data->endTime, last);
    data->nodes.push_back(channel.node);
  }
  std::sort(data->nodes.begin(), data->nodes.end());
  data->nodes.erase(std::unique(data->nodes.begin(), data->nodes.end()), data->nodes.end());
  return new Animation(std::move(data));
}

namespace {

// The key k with times[k] <= time < times[k + 1], for times[0] <= time <
// times[n - 1], starting from the cursor and leaving it there. Play forward
// finds the key at the cursor or the next one; anything else is a binary
// search over the keys on the side of the cursor the time lies.
std::size_t findKey(const double* times, std::size_t n, std::size_t& cursor, double time) {
  std::size_t k = cursor;
  if (times[k] <= time) {
    if (time < times[k + 1]) {
      return k;
    }
    if (k + 2 < n && time < times[k + 2]) {
      k = k + 1;
    } else {
      k = static_cast<std::size_t>(std::upper_bound(times + k + 2, times + n, time) - times) - 1;
    }
  } else {
    k = static_cast<std::size_t>(std::upper_bound(times, times + k, time) - times) - 1;
  }
  cursor = k;
  return k;
}

}  // namespace

template <typename Value>
bool Animation::sampleInto(double time, Value* translations, Value* rotations, Value* scales,
                           std::int32_t* written, std::size_t* writtenCount) {
  Data& d = *data;
  Value* const outputs[kPaths] = {translations, rotations, scales};
  if (!std::isfinite(time) || writtenCount == nullptr ||
      (written == nullptr && !d.tracks.empty())) {
    return false;
  }
  for (int p = 0; p < kPaths; ++p) {
    if (d.setsPath[p] && outputs[p] == nullptr) {
      return false;
    }
  }
  double* frame = d.frame.data();
  for (Data::Track& track : d.tracks) {
    const std::size_t n = track.keyCount;
    const auto width = static_cast<std::size_t>(track.width);
    const bool cubic = track.interpolation == Interpolation::cubicSpline;
    const std::size_t perKey = cubic ? 3 * width : width;
    // The value of key k, past its in-tangent for a cubic spline.
    const auto valueOf = [&](std::size_t k) {
      return track.values + perKey * k + (cubic ? width : 0);
    };
    const double* times = track.times;
    const double* held = nullptr;
    std::size_t k = 0;
    if (n == 1 || time < times[0]) {
      held = valueOf(0);
    } else if (time >= times[n - 1]) {
      held = valueOf(n - 1);
    } else {
      k = findKey(times, n, track.cursor, time);
      if (track.interpolation == Interpolation::step) {
        held = valueOf(k);
      }
    }
    if (held != nullptr) {
      std::copy(held, held + width, frame);
      frame += 4;
      continue;
    }
    const double u = (time - times[k]) / (times[k + 1] - times[k]);
    const double* a = valueOf(k);
    const double* b = valueOf(k + 1);
    if (!cubic) {
      if (width == 4) {
        double out[4];
        // Cannot refuse: u is in 0..1 and the angle at most pi.
        if (!detail::pointOnArc(track.arcs[k], u, out)) {
          return false;
        }
        std::copy(out, out + 4, frame);
      } else {
        for (std::size_t i = 0; i < width; ++i) {
          frame[i] = a[i] + (b[i] - a[i]) * u;
        }
      }
      frame += 4;
      continue;
    }
    const double d01 = times[k + 1] - times[k];
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double h00 = (2.0 * u3 - 3.0 * u2) + 1.0;
    const double h10 = (u3 - 2.0 * u2) + u;
    const double h01 = 3.0 * u2 - 2.0 * u3;
    const double h11 = u3 - u2;
    const double* outTangent = a + width;
    const double* inTangent = b - width;
    for (std::size_t i = 0; i < width; ++i) {
      frame[i] =
          ((h00 * a[i] + h10 * (d01 * outTangent[i])) + h01 * b[i]) + h11 * (d01 * inTangent[i]);
    }
    if (width == 4) {
      const double squared =
          ((frame[0] * frame[0] + frame[1] * frame[1]) + frame[2] * frame[2]) + frame[3] * frame[3];
      if (!(squared > 0.0 && squared <= DBL_MAX)) {
        return false;
      }
      const double length = std::sqrt(squared);
      for (int i = 0; i < 4; ++i) {
        frame[i] /= length;
      }
    }
    frame += 4;
  }
  // Everything checked: now the outputs.
  frame = d.frame.data();
  for (const Data::Track& track : d.tracks) {
    Value* out = outputs[track.path] + track.offset;
    for (int i = 0; i < track.width; ++i) {
      // A double beyond the float range has no float in C++'s conversion:
      // nearestFloat rounds it as IEEE does, to +-FLT_MAX or +-inf.
      if constexpr (sizeof(Value) == sizeof(float)) {
        out[i] = detail::nearestFloat(frame[i]);
      } else {
        out[i] = frame[i];
      }
    }
    frame += 4;
  }
  std::copy(d.nodes.begin(), d.nodes.end(), written);
  *writtenCount = d.nodes.size();
  return true;
}

bool Animation::sample(double time, float* translations, float* rotations, float* scales,
                       std::int32_t* written, std::size_t* writtenCount) {
  return sampleInto(time, translations, rotations, scales, written, writtenCount);
}

bool Animation::sample(double time, double* translations, double* rotations, double* scales,
                       std::int32_t* written, std::size_t* writtenCount) {
  return sampleInto(time, translations, rotations, scales, written, writtenCount);
}

std::size_t Animation::getChannelCount() const { return data->tracks.size(); }

std::size_t Animation::getNodeCount() const { return data->nodeCount; }

std::size_t Animation::getNodeListSize() const { return data->nodes.size(); }

double Animation::getStartTime() const { return data->startTime; }

double Animation::getEndTime() const { return data->endTime; }

}  // namespace xform
