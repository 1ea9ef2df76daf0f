// Mirrors of the scene: one operation makes a scene from a parents array or
// from children lists (any order, sometimes invalid), then drives a few
// frames on it, each mirrored on the one-matrix forms: a node's local is
// Matrix::setPose or Matrix::getFromColumnMajor, its world setProduct of
// its parent's world and its local (a root's a copy of its local), its
// floats copyColumnMajor. Every world and float is compared bit for bit (a
// NaN with any NaN); a refused call must leave every world and every float
// as it was, and a changed-node frame must write the floats of exactly the
// listed nodes and those below them. Frames run on the public forms and on
// each processor path this machine has. Scenes stay small (40 nodes at
// most), so the fuzzer keeps its pace.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/fuzzHarness.h"
#include "transform/matrix.h"
#include "transform/processorPaths.h"
#include "transform/scene.h"

namespace fuzzing {

namespace {

constexpr std::size_t kMaxNodes = 40;
constexpr std::size_t kGuard = 16;                    // floats past the end that nothing may write
constexpr std::uint32_t kSentinelBits = 0x7fa5a5a5U;  // a NaN no arithmetic gives

using xform::detail::Path;

float sentinel() {
  float f = 0.0F;
  std::memcpy(&f, &kSentinelBits, sizeof f);
  return f;
}

std::uint32_t floatBits(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

std::uint64_t doubleBits(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

bool sameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return floatBits(a) == floatBits(b);
}

bool sameBuffer(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool sameMatrix(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!sameValue(a.getPosition(r, c), b.getPosition(r, c))) {
        return false;
      }
    }
  }
  return true;
}

// Mostly a small value in sixteenths, now and then one that breaks a pose
// (NaN, an infinity) or drives the worlds' products past the double range.
double sceneValue(Input& in) {
  static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity(),
                                    0x1p1022,
                                    -0x1p1022,
                                    DBL_MAX,
                                    -DBL_MAX,
                                    0x1.8p1022,
                                    0.0,
                                    -0.0,
                                    0x1p-1074,
                                    0x1p511};
  const std::uint8_t b = in.byte();
  if (b < 12) {
    return kSpecial[b];
  }
  if (b < 16) {
    return in.anyDouble();
  }
  return (b - 136) / 16.0;
}

// A double as a float array holds it: finite values past the float range
// become the largest float, so that the conversion stays defined.
float narrowed(double v) {
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) {
    return v < 0 ? -FLT_MAX : FLT_MAX;
  }
  return static_cast<float>(v);
}

// A quaternion (x, y, z, w): mostly a unit one or one along four bytes'
// direction, sometimes with its length just inside or just outside the
// tolerance, sometimes one getRotation refuses outright.
void quaternionFrom(Input& in, double (&q)[4]) {
  const std::uint8_t b = in.byte();
  if (b < 128) {
    double sum = 0.0;
    for (double& v : q) {
      v = (in.byte() - 128) / 32.0;
      sum += v * v;
    }
    if (sum == 0.0) {
      q[0] = q[1] = q[2] = 0.0;
      q[3] = 1.0;
      sum = 1.0;
    }
    const double lower = std::sqrt(1.0 - Matrix::kQuaternionTolerance);
    const double upper = std::sqrt(1.0 + Matrix::kQuaternionTolerance);
    const double lengths[8] = {1.0,
                               1.0,
                               1.0,
                               1.0,
                               std::nextafter(lower, 0.0),
                               std::nextafter(lower, 2.0),
                               std::nextafter(upper, 0.0),
                               std::nextafter(upper, 2.0)};
    const double length = lengths[b % 8] / std::sqrt(sum);
    for (double& v : q) {
      v *= length;
    }
    return;
  }
  const double h = 0.70710678118654752;
  static const double kTable[16][4] = {
      {0, 0, 0, 1},     {1, 0, 0, 0},       {0, 1, 0, 0},          {0, 0, 1, 0},
      {0, 0, 0, -1},    {h, 0, 0, h},       {0, h, 0, h},          {0, 0, -h, h},
      {.5, .5, .5, .5}, {-.5, .5, -.5, .5}, {-0.0, -0.0, -0.0, 1}, {0, 0, 0, 0},
      {1, 1, 0, 0},     {.5, 0, 0, 0},      {1e-300, 0, 0, 0},     {DBL_MAX, 0, 0, 0}};
  const std::size_t pick = b < 240 ? b % 11U : 11U + b % 5U;
  for (std::size_t k = 0; k < 4; ++k) {
    q[k] = kTable[pick][k];
  }
  if (b >= 250) {
    q[b % 4] = b % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : std::numeric_limits<double>::infinity();
  }
}

// One byte's worth of an ordinary pose, taken by every check.
void compactPose(std::uint8_t b, double (&t)[3], double (&q)[4], double (&s)[3]) {
  const double h = 0.70710678118654752;
  static const double kTurns[6][4] = {{0, 0, 0, 1},  {h, 0, 0, h},     {0, h, 0, h},
                                      {0, 0, -h, h}, {.5, .5, .5, .5}, {0.6, 0, 0, 0.8}};
  t[0] = (b % 7 - 3) / 4.0;
  t[1] = (b / 7 % 5 - 2) / 2.0;
  t[2] = 0.5;
  for (std::size_t k = 0; k < 4; ++k) {
    q[k] = kTurns[b % 6][k];
  }
  s[0] = 1.0 + (b % 3) / 4.0;
  s[1] = b % 2 == 0 ? 1.0 : -0.5;
  s[2] = 2.0;
}

// One node's matrix as 16 column-major values: a pose's, or twelve values
// of any kind above a last row of 0 0 0 1, then now and then one entry
// (a last-row one, mostly) spoilt.
void localValues(Input& in, double (&v)[16]) {
  const std::uint8_t b = in.byte();
  if (b < 128) {
    double t[3];
    double q[4];
    double s[3];
    compactPose(b, t, q, s);
    Matrix pose;
    check(pose.setPose(t, q, s), "a compact pose is taken");
    pose.copyColumnMajor(v);
  } else {
    for (std::size_t k = 0; k < 16; ++k) {
      v[k] = k % 4 == 3 ? (k == 15 ? 1.0 : 0.0) : sceneValue(in);
    }
  }
  const std::uint8_t spoil = in.byte();
  if (spoil < 24) {
    static const double kSpoilt[6] = {
        -0.0, 0x1p-1074, 1.0, 0.0, std::numeric_limits<double>::infinity(), 0x1.0000000000001p0};
    const std::size_t at = spoil < 16 ? 3U + 4U * (spoil % 4U) : spoil % 16U;
    v[at] = kSpoilt[spoil % 6];
  }
}

// A node index as a caller might pass one: mostly one of the scene's,
// sometimes just past it, negative or far out.
std::int32_t nodeIndex(Input& in, std::size_t count) {
  const std::uint8_t b = in.byte();
  const auto size = static_cast<std::int32_t>(count);
  if (b < 240 || count == 0) {
    return count == 0 ? 0 : static_cast<std::int32_t>(b % count);
  }
  const std::int32_t kFar[5] = {size, -1, size + 7, std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min()};
  return kFar[b % 5];
}

class SceneRun {
 public:
  explicit SceneRun(Input& in) : in_(in) {}
  void run();

 private:
  bool make();
  void setLocals();
  void frame(bool changedOnly);
  void joints();
  void editPoses();
  void setNodePose(std::size_t node, const double (&t)[3], const double (&q)[4],
                   const double (&s)[3]);
  void compareWorlds(bool everyWay) const;
  // Path to run a frame on, or none for the public form.
  bool pickPath(Path& path);

  Input& in_;
  std::size_t count_ = 0;
  std::unique_ptr<Scene> scene_;
  std::vector<std::int32_t> parents_;
  std::vector<std::size_t> order_;  // parents before children
  std::vector<unsigned char> matrixNode_;
  std::vector<Matrix> locals_;  // matrix nodes' locals
  std::vector<Matrix> worlds_;
  std::vector<double> translations_, rotations_, scales_;
  std::vector<float> translationsF_, rotationsF_, scalesF_;
  std::vector<float> buffer_;  // the renderer's floats as the last frames left them, and a guard
};

bool SceneRun::pickPath(Path& path) {
  const std::uint8_t b = in_.byte();
  if (b % 5 == 4) {
    return false;
  }
  path = xform::detail::kPaths[b % 5];
  return xform::detail::canRun(path);
}

// Parents drawn in an order where each comes first (deep chains likely),
// then the labels shuffled into the file's order, then now and then spoilt;
// the model judges the result itself.
bool SceneRun::make() {
  count_ = in_.byte() % (kMaxNodes + 1);
  const std::uint8_t mode = in_.byte();
  const bool fromChildren = (mode & 1U) != 0;
  const unsigned spoil = (mode >> 1U) % 32;
  const std::size_t n = count_;

  std::vector<std::int32_t> drawn(n, -1);
  for (std::size_t k = 1; k < n; ++k) {
    const std::uint8_t p = in_.byte();
    if (p >= 128) {
      drawn[k] = static_cast<std::int32_t>(k - 1 - (p - 128U) % k);
    } else if (p >= 48) {
      drawn[k] = static_cast<std::int32_t>(k - 1);
    }
  }
  std::vector<std::int32_t> label(n);
  for (std::size_t k = 0; k < n; ++k) {
    label[k] = static_cast<std::int32_t>(k);
  }
  const std::uint8_t shuffle = in_.byte();
  if (shuffle % 3 == 1) {
    for (std::size_t k = 0; k < n; ++k) {
      label[k] = static_cast<std::int32_t>(n - 1 - k);
    }
  } else if (shuffle % 3 == 2) {
    for (std::size_t k = n; k > 1; --k) {
      std::swap(label[k - 1], label[in_.byte() % k]);
    }
  }
  std::vector<std::int32_t> parents(n, -1);
  for (std::size_t k = 0; k < n; ++k) {
    parents[static_cast<std::size_t>(label[k])] =
        drawn[k] < 0 ? -1 : label[static_cast<std::size_t>(drawn[k])];
  }
  const std::size_t victim = n == 0 ? 0 : in_.byte() % n;
  const std::uint8_t spoilByte = in_.byte();
  if (n != 0 && spoil == 1) {
    // A parent out of range.
    const std::int32_t kFar[4] = {static_cast<std::int32_t>(n), -2,
                                  std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::min()};
    parents[victim] = kFar[spoilByte % 4];
  } else if (n != 0 && spoil == 2) {
    // A cycle where the new parent is the node itself or below it.
    parents[victim] = static_cast<std::int32_t>(spoilByte % n);
  }

  std::vector<std::size_t> offsets;
  std::vector<std::int32_t> children;
  bool nullArray = spoil == 0;
  if (fromChildren) {
    const std::size_t base = spoilByte % 3U;
    children.assign(base, -5);  // before the first offset: no one's children
    offsets.assign(n + 1, base);
    const bool reversed = (shuffle & 8U) != 0;
    for (std::size_t i = 0; i < n; ++i) {
      offsets[i] = children.size();
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t c = reversed ? n - 1 - j : j;
        if (parents[c] == static_cast<std::int32_t>(i)) {
          children.push_back(static_cast<std::int32_t>(c));
        }
      }
    }
    if (n != 0) {
      offsets[n] = children.size();
    }
    if (n != 0 && spoil == 3 && offsets[n] > base) {
      // A node listed twice: once more at the end of some node's list.
      const std::size_t owner = spoilByte % n;
      const std::int32_t again = children[base + spoilByte % (offsets[n] - base)];
      children.insert(children.begin() + static_cast<std::ptrdiff_t>(offsets[owner + 1]), again);
      for (std::size_t i = owner + 1; i <= n; ++i) {
        ++offsets[i];
      }
    } else if (n > 1 && spoil == 4) {
      // Offsets that decrease.
      std::swap(offsets[victim], offsets[victim + 1]);
      if (offsets[victim] == offsets[victim + 1]) {
        offsets[victim] += 1;
      }
    } else if (n != 0 && spoil == 5 && offsets[n] > base) {
      // A child out of range.
      children[base + spoilByte % (offsets[n] - base)] =
          (spoilByte & 1U) != 0 ? static_cast<std::int32_t>(n) : -1;
    }
    // Children lists that list no child need no array.
    nullArray = nullArray || (n != 0 && offsets[n] == offsets[0] && (spoilByte & 4U) != 0);
  }

  // The model's judgement: the parents each node ends up with, or a refusal.
  bool valid = true;
  std::vector<std::int32_t> parentOf(n, -1);
  if (fromChildren) {
    if (n != 0 && nullArray && (spoil == 0 || offsets[n] != offsets[0])) {
      valid = false;
    }
    for (std::size_t i = 0; i < n && valid; ++i) {
      valid = offsets[i + 1] >= offsets[i];
    }
    std::vector<unsigned char> listed(n, 0);
    for (std::size_t i = 0; i < n && valid; ++i) {
      for (std::size_t e = offsets[i]; e < offsets[i + 1]; ++e) {
        const std::int32_t c = children[e];
        if (c < 0 || c >= static_cast<std::int32_t>(n) ||
            listed[static_cast<std::size_t>(c)] != 0) {
          valid = false;
          break;
        }
        listed[static_cast<std::size_t>(c)] = 1;
        parentOf[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(i);
      }
    }
    if (n != 0 && spoil == 0) {
      valid = false;  // the offsets themselves are null
    }
  } else {
    valid = !(n != 0 && nullArray);
    for (std::size_t i = 0; i < n && valid; ++i) {
      valid = parents[i] >= -1 && parents[i] < static_cast<std::int32_t>(n);
      parentOf[i] = parents[i];
    }
  }
  // Each node its own ancestor: a walk up longer than the scene.
  for (std::size_t i = 0; i < n && valid; ++i) {
    std::int32_t at = parentOf[i];
    for (std::size_t steps = 0; at >= 0 && valid; ++steps) {
      valid = steps < n;
      at = parentOf[static_cast<std::size_t>(at)];
    }
  }

  Scene* made = nullptr;
  if (fromChildren) {
    const std::size_t* offsetsIn = spoil == 0 ? nullptr : offsets.data();
    const std::int32_t* childrenIn = nullArray ? nullptr : children.data();
    made = Scene::getSceneFromChildren(offsetsIn, childrenIn, n);
  } else {
    made = Scene::getScene(nullArray ? nullptr : parents.data(), n);
  }
  scene_.reset(made);
  check((made != nullptr) == valid, "getScene takes exactly the valid hierarchies");
  if (made == nullptr) {
    return false;
  }
  check(made->getCount() == n, "getCount");

  parents_ = parentOf;
  // Parents before children: roots, then each node after its parent.
  std::vector<std::vector<std::size_t>> below(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (parents_[i] < 0) {
      order_.push_back(i);
    } else {
      below[static_cast<std::size_t>(parents_[i])].push_back(i);
    }
  }
  for (std::size_t k = 0; k < order_.size(); ++k) {
    for (const std::size_t c : below[order_[k]]) {
      order_.push_back(c);
    }
  }
  check(order_.size() == n, "every node below a root");

  matrixNode_.assign(n, 0);
  locals_.assign(n, Matrix());
  worlds_.assign(n, Matrix());
  for (Matrix& w : worlds_) {
    w.setIdentity();
  }
  translations_.assign(3 * n, 0.0);
  rotations_.assign(4 * n, 0.0);
  scales_.assign(3 * n, 0.0);
  translationsF_.assign(3 * n, 0.0F);
  rotationsF_.assign(4 * n, 0.0F);
  scalesF_.assign(3 * n, 0.0F);
  for (std::size_t i = 0; i < n; ++i) {
    double t[3];
    double q[4];
    double s[3];
    const std::uint8_t b = in_.byte();
    if (b < 224) {
      compactPose(b, t, q, s);
    } else {
      for (double& v : t) {
        v = sceneValue(in_);
      }
      quaternionFrom(in_, q);
      for (double& v : s) {
        v = sceneValue(in_);
      }
    }
    setNodePose(i, t, q, s);
  }
  buffer_.assign(16 * n + kGuard, sentinel());
  compareWorlds(true);
  return true;
}

void SceneRun::setNodePose(std::size_t node, const double (&t)[3], const double (&q)[4],
                           const double (&s)[3]) {
  for (std::size_t k = 0; k < 3; ++k) {
    translations_[3 * node + k] = t[k];
    scales_[3 * node + k] = s[k];
    translationsF_[3 * node + k] = narrowed(t[k]);
    scalesF_[3 * node + k] = narrowed(s[k]);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    rotations_[4 * node + k] = q[k];
    rotationsF_[4 * node + k] = narrowed(q[k]);
  }
}

void SceneRun::editPoses() {
  const std::size_t edits = in_.byte() % 4U;
  for (std::size_t e = 0; e < edits && count_ != 0; ++e) {
    const std::size_t node = in_.byte() % count_;
    double t[3];
    double q[4];
    double s[3];
    for (std::size_t k = 0; k < 3; ++k) {
      t[k] = translations_[3 * node + k];
      s[k] = scales_[3 * node + k];
    }
    for (std::size_t k = 0; k < 4; ++k) {
      q[k] = rotations_[4 * node + k];
    }
    const std::uint8_t what = in_.byte();
    switch (what % 4) {
      case 0:
        for (double& v : t) {
          v = sceneValue(in_);
        }
        break;
      case 1:
        quaternionFrom(in_, q);
        break;
      case 2:
        for (double& v : s) {
          v = sceneValue(in_);
        }
        break;
      default:
        compactPose(in_.byte(), t, q, s);
        break;
    }
    setNodePose(node, t, q, s);
  }
}

void SceneRun::compareWorlds(bool everyWay) const {
  for (std::size_t i = 0; i < count_; ++i) {
    Matrix world;
    check(scene_->copyWorld(i, &world), "copyWorld of a node");
    check(sameMatrix(world, worlds_[i]), "a world against setProduct's");
    if (everyWay) {
      const std::unique_ptr<Matrix> fresh(scene_->getWorld(i));
      check(fresh != nullptr && sameMatrix(*fresh, worlds_[i]), "getWorld against setProduct's");
    }
  }
  Matrix untouched;
  untouched.setIdentity();
  check(!scene_->copyWorld(count_, &untouched), "copyWorld past the last node");
  Matrix identity;
  identity.setIdentity();
  check(sameMatrix(untouched, identity), "a refused copyWorld writes nothing");
  check(!scene_->copyWorld(0, nullptr), "copyWorld into nullptr");
  if (everyWay) {
    check(scene_->getWorld(count_) == nullptr, "getWorld past the last node");
  }
}

void SceneRun::setLocals() {
  const std::uint8_t flags = in_.byte();
  const bool asFloats = (flags & 1U) != 0;
  const std::size_t listed = (flags >> 1U) % 4U;
  const unsigned nulls = (flags >> 3U) % 16;
  std::vector<std::int32_t> nodes(listed);
  std::vector<double> values(16 * listed + 1);
  std::vector<float> valuesF(16 * listed + 1);
  for (std::size_t k = 0; k < listed; ++k) {
    nodes[k] = nodeIndex(in_, count_);
    double v[16];
    localValues(in_, v);
    for (std::size_t e = 0; e < 16; ++e) {
      values[16 * k + e] = v[e];
      valuesF[16 * k + e] = narrowed(v[e]);
    }
  }
  const bool nullNodes = nulls == 0;
  const bool nullValues = nulls == 1;

  bool expected = true;
  if (listed != 0) {
    expected = !nullNodes && !nullValues;
    for (std::size_t k = 0; k < listed && expected; ++k) {
      expected = nodes[k] >= 0 && nodes[k] < static_cast<std::int32_t>(count_);
      for (std::size_t e = 0; e < 16 && expected; ++e) {
        const double v = asFloats ? static_cast<double>(valuesF[16 * k + e]) : values[16 * k + e];
        if (e % 4 == 3) {
          expected = doubleBits(v) == doubleBits(e == 15 ? 1.0 : 0.0);
        } else {
          expected = std::isfinite(v);
        }
      }
    }
  }
  const std::int32_t* nodesIn = nullNodes ? nullptr : nodes.data();
  const bool taken =
      asFloats ? scene_->setLocalMatrices(nodesIn, listed, nullValues ? nullptr : valuesF.data())
               : scene_->setLocalMatrices(nodesIn, listed, nullValues ? nullptr : values.data());
  check(taken == expected, "setLocalMatrices takes exactly the finite matrices of affine nodes");
  if (taken) {
    for (std::size_t k = 0; k < listed; ++k) {
      const auto node = static_cast<std::size_t>(nodes[k]);
      std::unique_ptr<Matrix> local;
      if (asFloats) {
        float v[16];
        std::memcpy(v, &valuesF[16 * k], sizeof v);
        local.reset(Matrix::getFromColumnMajor(v));
      } else {
        double v[16];
        std::memcpy(v, &values[16 * k], sizeof v);
        local.reset(Matrix::getFromColumnMajor(v));
      }
      locals_[node] = *local;
      matrixNode_[node] = 1;
    }
  }
  // No world moves until a frame.
  compareWorlds(!taken);
}

void SceneRun::frame(bool changedOnly) {
  editPoses();
  const std::uint8_t flags = in_.byte();
  const bool asFloats = (flags & 1U) != 0;
  const unsigned output = (flags >> 1U) % 4;      // 0: none, 1: the renderer's, else a fresh one
  const unsigned nullArray = (flags >> 3U) % 32;  // 0, 1, 2: that array is null
  Path path = Path::plain;
  const bool onPath = pickPath(path);

  std::vector<std::int32_t> changed;
  bool nullList = false;
  if (changedOnly) {
    const std::uint8_t b = in_.byte();
    changed.resize(b % 6U);
    nullList = b >= 248;
    for (std::int32_t& c : changed) {
      c = nodeIndex(in_, count_);
    }
  }

  // Which nodes the frame recomputes.
  std::vector<unsigned char> recompute(count_, changedOnly ? 0 : 1);
  bool expected = true;
  if (changedOnly && !changed.empty()) {
    if (nullList) {
      expected = false;
    }
    for (const std::int32_t c : changed) {
      if (c < 0 || c >= static_cast<std::int32_t>(count_)) {
        expected = false;
      } else {
        recompute[static_cast<std::size_t>(c)] = 1;
      }
    }
  }
  for (const std::size_t i : order_) {
    if (parents_[i] >= 0 && recompute[static_cast<std::size_t>(parents_[i])] != 0) {
      recompute[i] = 1;
    }
  }
  if (!expected) {
    recompute.assign(count_, 0);
  }

  // The locals of the nodes to recompute, setPose refusing as the frame must.
  std::vector<Matrix> locals(count_);
  for (std::size_t i = 0; i < count_ && expected; ++i) {
    if (recompute[i] == 0) {
      continue;
    }
    if (matrixNode_[i] != 0) {
      locals[i] = locals_[i];
      continue;
    }
    if (nullArray < 3) {
      expected = false;
      break;
    }
    double t[3];
    double q[4];
    double s[3];
    for (std::size_t k = 0; k < 3; ++k) {
      t[k] = asFloats ? static_cast<double>(translationsF_[3 * i + k]) : translations_[3 * i + k];
      s[k] = asFloats ? static_cast<double>(scalesF_[3 * i + k]) : scales_[3 * i + k];
    }
    for (std::size_t k = 0; k < 4; ++k) {
      q[k] = asFloats ? static_cast<double>(rotationsF_[4 * i + k]) : rotations_[4 * i + k];
    }
    expected = locals[i].setPose(t, q, s);
  }

  std::vector<float> target;
  if (output == 1) {
    target = buffer_;
  } else if (output > 1) {
    target.assign(16 * count_ + kGuard, sentinel());
  }
  const std::vector<float> before = target;
  float* out = target.empty() ? nullptr : target.data();
  const std::int32_t* list = nullList ? nullptr : changed.data();
  bool taken = false;
  if (asFloats) {
    const float* t = nullArray == 0 ? nullptr : translationsF_.data();
    const float* q = nullArray == 1 ? nullptr : rotationsF_.data();
    const float* s = nullArray == 2 ? nullptr : scalesF_.data();
    if (onPath) {
      taken = xform::detail::scenePosesOn(path, *scene_, t, q, s, list, changed.size(),
                                          !changedOnly, out);
    } else {
      taken = changedOnly ? scene_->setPoses(t, q, s, list, changed.size(), out)
                          : scene_->setPoses(t, q, s, out);
    }
  } else {
    const double* t = nullArray == 0 ? nullptr : translations_.data();
    const double* q = nullArray == 1 ? nullptr : rotations_.data();
    const double* s = nullArray == 2 ? nullptr : scales_.data();
    if (onPath) {
      taken = xform::detail::scenePosesOn(path, *scene_, t, q, s, list, changed.size(),
                                          !changedOnly, out);
    } else {
      taken = changedOnly ? scene_->setPoses(t, q, s, list, changed.size(), out)
                          : scene_->setPoses(t, q, s, out);
    }
  }
  check(taken == expected, changedOnly ? "a changed-node frame refuses exactly what it must"
                                       : "a whole frame refuses exactly what it must");
  if (!taken) {
    compareWorlds(true);
    check(sameBuffer(target, before), "a refused frame writes no float");
    return;
  }

  for (const std::size_t i : order_) {
    if (recompute[i] == 0) {
      continue;
    }
    if (parents_[i] < 0) {
      worlds_[i].setCopy(&locals[i]);
    } else {
      worlds_[i].setProduct(&worlds_[static_cast<std::size_t>(parents_[i])], &locals[i]);
    }
  }
  compareWorlds(false);
  if (out == nullptr) {
    return;
  }
  std::vector<float> expectedFloats = before;
  for (std::size_t i = 0; i < count_; ++i) {
    if (recompute[i] != 0) {
      float f[16];
      worlds_[i].copyColumnMajor(f);
      std::memcpy(&expectedFloats[16 * i], f, sizeof f);
    }
  }
  for (std::size_t k = 0; k < target.size(); ++k) {
    const bool written = k < 16 * count_ && recompute[k / 16] != 0;
    if (written) {
      check(sameFloat(target[k], expectedFloats[k]), "a node's floats against copyColumnMajor's");
    } else {
      check(floatBits(target[k]) == floatBits(before[k]),
            "a frame writes the floats of exactly the nodes it recomputes");
    }
  }
  if (output == 1) {
    buffer_ = target;
  }
}

void SceneRun::joints() {
  const std::uint8_t flags = in_.byte();
  const std::size_t jointCount = flags % 6U;
  const unsigned nulls = (flags >> 3U) % 32;
  std::vector<std::int32_t> joints(jointCount);
  std::vector<float> inverseBinds(16 * jointCount + 1);
  for (std::size_t k = 0; k < jointCount; ++k) {
    joints[k] = nodeIndex(in_, count_);
    double v[16];
    localValues(in_, v);
    if (in_.byte() < 16) {
      // Inverse binds may hold anything, NaN and infinities included.
      const std::size_t at = in_.byte() % 16U;
      v[at] = sceneValue(in_);
    }
    for (std::size_t e = 0; e < 16; ++e) {
      inverseBinds[16 * k + e] = narrowed(v[e]);
    }
  }
  Path path = Path::plain;
  const bool onPath = pickPath(path);

  bool made = true;
  if (jointCount != 0) {
    made = nulls > 1;
    for (const std::int32_t j : joints) {
      made = made && j >= 0;
    }
  }
  const std::unique_ptr<Skin> skin(Skin::getSkin(nulls == 0 ? nullptr : joints.data(), jointCount,
                                                 nulls == 1 ? nullptr : inverseBinds.data()));
  check((skin != nullptr) == made, "getSkin takes exactly the joints of nodes");
  if (skin) {
    check(skin->getCount() == jointCount, "Skin::getCount");
  }
  const bool nullBuffer = nulls == 2;
  std::vector<float> target(16 * jointCount + kGuard, sentinel());
  const std::vector<float> before = target;
  float* out = nullBuffer ? nullptr : target.data();
  const bool taken = onPath ? xform::detail::jointMatricesOn(path, *scene_, skin.get(), out)
                            : scene_->copyJointMatrices(skin.get(), out);
  bool expected = skin != nullptr && (jointCount == 0 || !nullBuffer);
  for (const std::int32_t j : joints) {
    expected = expected && j < static_cast<std::int32_t>(count_);
  }
  check(taken == expected, "copyJointMatrices refuses exactly what it must");
  if (!taken || nullBuffer) {
    check(sameBuffer(target, before), "refused joint matrices write no float");
  } else {
    for (std::size_t k = 0; k < jointCount; ++k) {
      float bind[16];
      std::memcpy(bind, &inverseBinds[16 * k], sizeof bind);
      const std::unique_ptr<Matrix> inverseBind(Matrix::getFromColumnMajor(bind));
      Matrix product;
      product.setProduct(&worlds_[static_cast<std::size_t>(joints[k])], inverseBind.get());
      float f[16];
      product.copyColumnMajor(f);
      for (std::size_t e = 0; e < 16; ++e) {
        check(sameFloat(target[16 * k + e], f[e]), "a joint matrix against setProduct's");
      }
    }
    for (std::size_t k = 16 * jointCount; k < target.size(); ++k) {
      check(floatBits(target[k]) == kSentinelBits, "joint matrices write past their end");
    }
  }
  compareWorlds(false);
}

void SceneRun::run() {
  if (!make()) {
    return;
  }
  const std::size_t steps = in_.byte() % 8U + 1U;
  for (std::size_t k = 0; k < steps; ++k) {
    switch (in_.byte() % 6) {
      case 0:
        setLocals();
        break;
      case 1:
      case 2:
        frame(false);
        break;
      case 3:
      case 4:
        frame(true);
        break;
      default:
        joints();
        break;
    }
  }
}

}  // namespace

void Harness::sceneFrames(Input& in) {
  SceneRun run(in);
  run.run();
}

}  // namespace fuzzing
