#ifndef TRANSFORM_ANIMATION_H
#define TRANSFORM_ANIMATION_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "transform/fwd.h"

namespace xform {

/// A glTF animation's channels sampled at a time, with the same bits on
/// every target: the translations, rotations and scales that Matrix::setPoses
/// (or a scene's frame) turns into matrices.
///
/// Made once from the file's samplers and channels by getAnimation, it keeps
/// its own copy of the keys it needs, widened to double; the caller's arrays
/// may go after that. Each channel is sampled in double arithmetic, with only
/// + - x /, square roots and the library's own sine, cosine and arc tangent
/// (through Matrix::interpolateQuaternion), each operation rounded on its
/// own, so a user can reproduce every bit from the formulas below.
///
/// For a channel with keys times[0 .. n - 1] and a time:
/// - time < times[0] gives key 0's value, time >= times[n - 1] key n - 1's
///   (the clamp), and a sampler with one key gives that key at every time.
///   A value here is the key's value as stored (a rotation not normalised,
///   which setPose does).
/// - Otherwise k is the key with times[k] <= time < times[k + 1], and u =
///   (time - times[k]) / (times[k + 1] - times[k]), in [0, 1].
/// - step: key k's value, as stored.
/// - linear: a + (b - a) * u for each component of a translation or scale (a
///   key k's value, b key k + 1's); for a rotation,
///   Matrix::interpolateQuaternion(a, b, u, out): a unit quaternion along the
///   shorter arc.
/// - cubicSpline, glTF's Hermite spline: with d = times[k + 1] - times[k],
///   u2 = u * u, u3 = u2 * u, v the values, a the in-tangents and b the
///   out-tangents, each component is
///   ((h00 * v[k] + h10 * (d * b[k])) + h01 * v[k + 1]) + h11 * (d * a[k + 1])
///   with h00 = (2 * u3 - 3 * u2) + 1, h10 = (u3 - 2 * u2) + u,
///   h01 = 3 * u2 - 2 * u3 and h11 = u3 - u2. A rotation is then divided by
///   its length, sqrt(((x * x + y * y) + z * z) + w * w), each component.
///
/// Float outputs are those doubles rounded to the nearest float, ties to
/// even; beyond the float range (only an extreme cubic spline's) one from
/// FLT_MAX plus half a unit on becomes +-inf, which setPoses then refuses.
///
/// Threads: sample moves the object's key cursors, so calls on one
/// Animation need the caller's exclusion against each other and against
/// every other call on it; the const calls may run at once on any number of
/// threads when no sample runs. Animations made from the same arrays share
/// nothing and may be sampled on different threads at once.
/// \since 2.2.0
class Animation {
 public:
  /// How a sampler blends its keys, as glTF names them: STEP, LINEAR and
  /// CUBICSPLINE.
  /// \since 2.2.0
  enum class Interpolation { step, linear, cubicSpline };
  /// What a channel animates, as glTF names it; morph weights are not
  /// taken.
  /// \since 2.2.0
  enum class Path { translation, rotation, scale };

  /// One of the file's samplers, read through pointers to the caller's
  /// arrays, which getAnimation copies.
  /// \since 2.2.0
  struct Sampler {
    /// keyCount key times in seconds, strictly increasing.
    const float* times;
    /// The number of keys.
    std::size_t keyCount;
    /// 3 values a key for a translation or scale, 4 (x, y, z, w) for a
    /// rotation; for cubicSpline three times as many: each key's
    /// in-tangent, value and out-tangent, one after another, as glTF
    /// stores them.
    const float* values;
    /// How the keys are blended.
    Interpolation interpolation;
  };

  /// One of the file's channels: which sampler drives which node's
  /// translation, rotation or scale.
  /// \since 2.2.0
  struct Channel {
    /// Index into the samplers.
    std::size_t sampler;
    /// The node's index in the file, which indexes the output arrays.
    std::int32_t node;
    /// What the sampler's values set.
    Path path;
  };

  /// New animation of channelCount channels over samplerCount samplers,
  /// caller owns it (delete it): every channel's keys copied, widened to
  /// double. Every sampler is checked, used or not; only the values of
  /// used ones are read. nullptr, nothing kept, if:
  /// - samplers is null while samplerCount > 0, or channels while
  ///   channelCount > 0, or a sampler's times or values is null;
  /// - a sampler has no keys, a cubicSpline one fewer than 2 keys, or its
  ///   interpolation or a channel's path is none of the named ones;
  /// - a key time is NaN or infinite, or the times are not strictly
  ///   increasing;
  /// - a channel's sampler index is samplerCount or more, or its node is
  ///   negative;
  /// - two channels set the same path of the same node;
  /// - one sampler drives both a rotation (4 values a key) and a
  ///   translation or scale (3);
  /// - a value or tangent a channel reads is NaN or infinite, or a
  ///   rotation key's value (not a tangent) is a quaternion setPose would
  ///   refuse (x^2 + y^2 + z^2 + w^2 further than
  ///   Matrix::kQuaternionTolerance from 1).
  /// Zero channels (and zero samplers) make an animation that writes
  /// nothing. When memory runs out, std::bad_alloc reaches the caller and
  /// nothing is kept.
  /// \since 2.2.0
  static Animation* getAnimation(const Sampler* samplers, std::size_t samplerCount,
                                 const Channel* channels, std::size_t channelCount);

  /// Releases the animation's copies of the keys.
  /// \since 2.2.0
  ~Animation();
  /// Not copyable: make another with getAnimation.
  /// \since 2.2.0
  Animation(const Animation&) = delete;
  /// Not assignable.
  /// \since 2.2.0
  Animation& operator=(const Animation&) = delete;

  /// Writes each channel's value at time (seconds, as the key times) into
  /// translations, rotations or scales at the channel's node: 3, 4 (x, y,
  /// z, w) and 3 values a node, at 3 node, 4 node and 3 node, the arrays a
  /// frame's Matrix::setPoses or a scene reads. Values of paths no channel
  /// sets are left as they are. The nodes written go into written, each
  /// once, in increasing order (getNodeListSize() of them, never more than
  /// getChannelCount()), and their number into *writtenCount: the frame's
  /// changed-node list. Returns true.
  ///
  /// false, nothing written at all (the refusal is found before the first
  /// write), if time is NaN or infinite; writtenCount is null, or written is
  /// while a channel exists; an output array is null while a channel sets
  /// its path; or a cubicSpline rotation comes out with a squared length of
  /// 0 (underflowing included), which has no direction, or one beyond the
  /// double range (components of about 1e154 or more, or not finite). The arrays are the
  /// caller's, at least getNodeCount() nodes long where a channel writes
  /// them, and must not overlap one another.
  ///
  /// Keys are found from where the last call left each channel's cursor: a
  /// frame later in time steps on from there (amortised constant time for
  /// play forward), any other jump by binary search. The result is the
  /// same bits whatever the cursor. Allocates nothing.
  /// \since 2.2.0
  bool sample(double time, float* translations, float* rotations, float* scales,
              std::int32_t* written, std::size_t* writtenCount);
  /// As above, each value as the double the formulas give, not rounded to
  /// float.
  /// \since 2.2.0
  bool sample(double time, double* translations, double* rotations, double* scales,
              std::int32_t* written, std::size_t* writtenCount);

  /// The number of channels.
  /// \since 2.2.0
  std::size_t getChannelCount() const;
  /// One more than the largest node a channel sets (0 for no channel): how
  /// many nodes long the output arrays must be.
  /// \since 2.2.0
  std::size_t getNodeCount() const;
  /// The number of distinct nodes the channels set: how many entries sample
  /// writes into written.
  /// \since 2.2.0
  std::size_t getNodeListSize() const;
  /// The earliest key time of a channel's sampler, widened to double; 0
  /// for no channel.
  /// \since 2.2.0
  double getStartTime() const;
  /// The latest key time of a channel's sampler, widened to double: from
  /// there on every channel holds its last key. 0 for no channel.
  /// \since 2.2.0
  double getEndTime() const;

 private:
  struct Data;
  explicit Animation(std::unique_ptr<Data> contents);
  template <typename Value>
  bool sampleInto(double time, Value* translations, Value* rotations, Value* scales,
                  std::int32_t* written, std::size_t* writtenCount);

  std::unique_ptr<Data> data;
};

}  // namespace xform

#endif  // TRANSFORM_ANIMATION_H
