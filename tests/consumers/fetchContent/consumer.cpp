// Built against a pinned release through FetchContent: one frame of a small
// scene with the release's whole-scene calls, checked against the
// one-at-a-time calls they replace; the same frame from a Scene, a skin's
// joint matrices, and an animation sampled into the scene's changed-node
// frame.

#include <transform/animation.h>
#include <transform/matrix.h>
#include <transform/scene.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

int main() {
  constexpr std::size_t kNodes = 3;
  const float translations[3 * kNodes] = {1, 2, 3, 0, 1, 0, -2, 0, 0.5F};
  // The second rotation as glTF stores it in signed bytes: (0, 0, 90, 90) / 127.
  const float rotations[4 * kNodes] = {0,           0,           0,    1, 0, 0,
                                       90.0F / 127, 90.0F / 127, 0.6F, 0, 0, 0.8F};
  const float scales[3 * kNodes] = {1, 1, 1, 2, 2, 2, 1, 3, 1};
  const std::int32_t parents[kNodes] = {-1, 0, 1};

  std::vector<Matrix> local(kNodes);
  std::vector<Matrix> world(kNodes);
  std::vector<Matrix*> localOut;
  std::vector<const Matrix*> localIn;
  std::vector<Matrix*> worldOut;
  std::vector<const Matrix*> worldIn;
  for (std::size_t i = 0; i < kNodes; ++i) {
    localOut.push_back(&local[i]);
    localIn.push_back(&local[i]);
    worldOut.push_back(&world[i]);
    worldIn.push_back(&world[i]);
  }
  if (!Matrix::setPoses(localOut.data(), kNodes, translations, rotations, scales) ||
      !Matrix::setWorldMatrices(worldOut.data(), kNodes, localIn.data(), parents)) {
    std::cerr << "a whole-scene call refused the scene\n";
    return 1;
  }

  // The same frame, one node at a time.
  for (std::size_t i = 0; i < kNodes; ++i) {
    const double t[3] = {translations[3 * i], translations[3 * i + 1], translations[3 * i + 2]};
    const double q[4] = {rotations[4 * i], rotations[4 * i + 1], rotations[4 * i + 2],
                         rotations[4 * i + 3]};
    const double s[3] = {scales[3 * i], scales[3 * i + 1], scales[3 * i + 2]};
    Matrix expected;
    Matrix pose;
    if (!pose.setPose(t, q, s)) {
      std::cerr << "setPose refused node " << i << '\n';
      return 1;
    }
    if (parents[i] < 0) {
      expected = pose;
    } else {
      expected.setProduct(worldIn[static_cast<std::size_t>(parents[i])], &pose);
    }
    double got[16];
    double want[16];
    world[i].copyColumnMajor(got);
    expected.copyColumnMajor(want);
    if (std::memcmp(got, want, sizeof got) != 0) {
      std::cerr << "node " << i << " differs from the one-at-a-time calls\n";
      return 1;
    }
  }

  // The same frame from a scene: its floats are the worlds' floats.
  const std::unique_ptr<Scene> scene(Scene::getScene(parents, kNodes));
  float floats[16 * kNodes];
  if (scene == nullptr || !scene->setPoses(translations, rotations, scales, floats)) {
    std::cerr << "the scene refused the frame\n";
    return 1;
  }
  for (std::size_t i = 0; i < kNodes; ++i) {
    float want[16];
    world[i].copyColumnMajor(want);
    if (std::memcmp(floats + 16 * i, want, sizeof want) != 0) {
      std::cerr << "the scene's node " << i << " differs from the whole-scene calls\n";
      return 1;
    }
  }
  const std::int32_t joints[1] = {2};
  const float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::unique_ptr<Skin> skin(Skin::getSkin(joints, 1, inverseBind));
  float jointFloats[16];
  if (skin == nullptr || !scene->copyJointMatrices(skin.get(), jointFloats)) {
    std::cerr << "the skin's joint matrices were refused\n";
    return 1;
  }
  // Node 1's translation animated over two keys, sampled half way and
  // handed to a frame of only what moved.
  const float times[2] = {0.0F, 1.0F};
  const float values[6] = {0, 1, 0, 0, 3, 0};
  const Animation::Sampler sampler = {times, 2, values, Animation::Interpolation::linear};
  const Animation::Channel channel = {0, 1, Animation::Path::translation};
  const std::unique_ptr<Animation> animation(Animation::getAnimation(&sampler, 1, &channel, 1));
  float animated[3 * kNodes];
  float turned[4 * kNodes];
  float sized[3 * kNodes];
  std::memcpy(animated, translations, sizeof animated);
  std::memcpy(turned, rotations, sizeof turned);
  std::memcpy(sized, scales, sizeof sized);
  std::int32_t moved[1];
  std::size_t movedCount = 0;
  if (animation == nullptr ||
      !animation->sample(0.5, animated, turned, sized, moved, &movedCount) || movedCount != 1 ||
      animated[4] != 2.0F || !scene->setPoses(animated, turned, sized, moved, movedCount, floats)) {
    std::cerr << "the animation's frame was refused\n";
    return 1;
  }

  const double from[4] = {0, 0, 0, 1};
  const double to[4] = {0, 0, 1, 0};
  double halfway[4];
  if (!Matrix::interpolateQuaternion(from, to, 0.5, halfway)) {
    std::cerr << "interpolateQuaternion refused two unit keys\n";
    return 1;
  }
  std::cout << "consumer: ok\n";
  return 0;
}
