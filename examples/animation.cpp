// A glTF animation sampled frame by frame: three channels as a file's
// samplers and channels give them (the hips moving, LINEAR; the head turning
// on a cubic spline; the arm's scale in steps), sampled at 1/60 s frames
// into the float arrays a scene's frame reads, then a frame of the nodes
// the animation wrote.

#include <transform/animation.h>
#include <transform/matrix.h>
#include <transform/scene.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kNodes = 5;  // root, hips, spine, head, arm

// The samplers' accessors: key times in seconds and values, all floats.
const float kHipsTimes[] = {0.0F, 0.5F, 1.0F};
const float kHipsMoves[] = {0, 1, 0, 0, 1, 0.5F, 0, 1, 1};  // x, y, z a key
const float kHeadTimes[] = {0.0F, 1.0F};
// A cubic spline: in-tangent, value, out-tangent of each key, (x, y, z, w)
// each. A quarter turn about y (0.70710677 is sqrt(1/2) rounded to float),
// setting off at a turning speed and arriving at rest.
const float kHeadTurns[] = {0, 0, 0, 0, 0, 0,           0, 1,           0, 1, 0, 0,
                            0, 0, 0, 0, 0, 0.70710677F, 0, 0.70710677F, 0, 0, 0, 0};
const float kArmTimes[] = {0.0F, 0.25F, 0.75F};
const float kArmScales[] = {1, 1, 1, 1.5F, 1.5F, 1.5F, 1, 1, 1};

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

}  // namespace

int main() {
  using Interpolation = Animation::Interpolation;
  using Path = Animation::Path;
  const Animation::Sampler samplers[] = {
      {kHipsTimes, 3, kHipsMoves, Interpolation::linear},
      {kHeadTimes, 2, kHeadTurns, Interpolation::cubicSpline},
      {kArmTimes, 3, kArmScales, Interpolation::step},
  };
  const Animation::Channel channels[] = {
      {0, 1, Path::translation},
      {1, 3, Path::rotation},
      {2, 4, Path::scale},
  };
  // Made once, before the first frame; it keeps its own copy of the keys.
  const std::unique_ptr<Animation> animation(Animation::getAnimation(samplers, 3, channels, 3));
  if (animation == nullptr) {
    return 1;  // keys or channels the animation refuses
  }

  // The nodes' poses as the file gives them; the animation overwrites the
  // paths it drives, node by node.
  std::vector<float> translations = {0, 0, 0, 0, 1, 0, 0, 0.5F, 0, 0, 0.5F, 0, 0.25F, 0.375F, 0};
  std::vector<float> rotations(4 * kNodes, 0.0F);
  for (std::size_t i = 0; i < kNodes; ++i) {
    rotations[4 * i + 3] = 1.0F;
  }
  std::vector<float> scales(3 * kNodes, 1.0F);
  // The hierarchy: hips under the root, spine under the hips, head and arm
  // under the spine. One whole frame first, so that every world is there.
  const std::int32_t parents[kNodes] = {-1, 0, 1, 2, 2};
  const std::unique_ptr<Scene> scene(Scene::getScene(parents, kNodes));
  std::vector<float> floats(16 * kNodes);
  if (scene == nullptr ||
      !scene->setPoses(translations.data(), rotations.data(), scales.data(), floats.data())) {
    return 1;
  }
  std::vector<std::int32_t> written(animation->getChannelCount());
  Matrix head;

  std::cout << std::fixed << std::setprecision(3);
  for (const int frame : {0, 15, 30, 45, 60, 90}) {
    const double time = frame / 60.0;
    std::size_t writtenCount = 0;
    // Only the nodes the animation wrote, and those below them, move.
    if (!animation->sample(time, translations.data(), rotations.data(), scales.data(),
                           written.data(), &writtenCount) ||
        !scene->setPoses(translations.data(), rotations.data(), scales.data(), written.data(),
                         writtenCount, floats.data()) ||
        !scene->copyWorld(3, &head)) {
      return 1;
    }
    std::cout << "frame " << frame << " (" << time << " s), " << writtenCount
              << " nodes changed:\n";
    std::cout << "  hips at " << shown(translations[3]) << ' ' << shown(translations[4]) << ' '
              << shown(translations[5]) << '\n';
    std::cout << "  head turned " << shown(rotations[12]) << ' ' << shown(rotations[13]) << ' '
              << shown(rotations[14]) << ' ' << shown(rotations[15]) << ", its x axis now "
              << shown(head.getPosition(0, 0)) << ' ' << shown(head.getPosition(1, 0)) << ' '
              << shown(head.getPosition(2, 0)) << '\n';
    std::cout << "  arm scaled " << shown(scales[12]) << '\n';
  }
  return 0;
}
