// A glTF file's nodes as one Scene: made from the file's children lists, a
// `matrix` node among nodes with translation, rotation and scale, a whole
// frame into one float buffer, a skin's joint matrices, and then frames that
// recompute only the nodes that moved. Every array is indexed by the file's
// own node indices and holds floats, as the file's accessors do.

#include <transform/matrix.h>
#include <transform/scene.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// The nodes in the file's order, which need not put parents first.
constexpr std::size_t kNodes = 6;
const char* const kNames[kNodes] = {"spine", "head", "arm", "hips", "root", "lamp"};
// glTF's children lists, one after another: node i's children are
// kChildren[kChildOffsets[i]] up to kChildren[kChildOffsets[i + 1] - 1].
// spine: head and arm; hips: spine; root: hips. The lamp is a second root.
const std::size_t kChildOffsets[kNodes + 1] = {0, 2, 2, 2, 3, 4, 4};
const std::int32_t kChildren[4] = {1, 2, 0, 3};

// The root has a `matrix`: 16 floats, column by column (a move by 2 in x).
const std::int32_t kMatrixNodes[1] = {4};
const float kRootMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};

// The skin: its joints (file node indices) and their inverse bind matrices,
// the inverse of each joint's world in the pose the mesh was bound in.
constexpr std::size_t kJoints = 4;
const std::int32_t kJointNodes[kJoints] = {3, 0, 1, 2};
const float kInverseBinds[16 * kJoints] = {
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -1,      0, 1,  // hips
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -1.5F,   0, 1,  // spine
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -2,      0, 1,  // head
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.25F, -1.875F, 0, 1,  // arm
};

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

void printOrigins(const Scene& scene) {
  Matrix world;
  for (std::size_t i = 0; i < kNodes; ++i) {
    if (scene.copyWorld(i, &world)) {
      std::cout << "  " << kNames[i] << ' ' << shown(world.getPosition(0, 3)) << ' '
                << shown(world.getPosition(1, 3)) << ' ' << shown(world.getPosition(2, 3)) << '\n';
    }
  }
}

// The nodes whose 16 floats differ between two frames' buffers.
void printChanged(const std::vector<float>& before, const std::vector<float>& after) {
  std::cout << "  floats that changed:";
  for (std::size_t i = 0; i < kNodes; ++i) {
    for (std::size_t k = 16 * i; k < 16 * i + 16; ++k) {
      if (before[k] != after[k]) {
        std::cout << ' ' << kNames[i];
        break;
      }
    }
  }
  std::cout << '\n';
}

}  // namespace

int main() {
  // Made once, before the first frame; nothing is allocated after this.
  const std::unique_ptr<Scene> scene(Scene::getSceneFromChildren(kChildOffsets, kChildren, kNodes));
  const std::unique_ptr<Skin> skin(Skin::getSkin(kJointNodes, kJoints, kInverseBinds));
  if (!scene || !skin || !scene->setLocalMatrices(kMatrixNodes, 1, kRootMatrix)) {
    return 1;  // a child listed twice, a cycle, or a matrix glTF does not allow
  }

  // Translation, rotation (x, y, z, w) and scale of every node, indexed by
  // node; the root's entries are not read, since it is a matrix node.
  std::vector<float> translations = {
      0,     0.5F,   0,  // spine
      0,     0.5F,   0,  // head
      0.25F, 0.375F, 0,  // arm
      0,     1,      0,  // hips
      0,     0,      0,  // root (not read)
      -3,    4,      0,  // lamp
  };
  std::vector<float> rotations(4 * kNodes, 0.0F);
  std::vector<float> scales(3 * kNodes, 1.0F);
  for (std::size_t i = 0; i < kNodes; ++i) {
    rotations[4 * i + 3] = 1;
  }

  // A whole frame: every local, every world, and 16 floats a node for the GPU.
  std::vector<float> worldFloats(16 * kNodes);
  if (!scene->setPoses(translations.data(), rotations.data(), scales.data(), worldFloats.data())) {
    return 1;  // a null array or a pose setPose refuses; nothing was written
  }
  std::cout << std::fixed << std::setprecision(3) << "whole frame, world origins:\n";
  printOrigins(*scene);

  // Next frame the head turns a quarter turn about y (0.70710677 is sqrt(1/2)
  // rounded to float): only the head is listed, so only its world changes.
  std::vector<float> before = worldFloats;
  rotations[4 * 1 + 1] = 0.70710677F;
  rotations[4 * 1 + 3] = 0.70710677F;
  const std::int32_t headMoved[1] = {1};
  if (!scene->setPoses(translations.data(), rotations.data(), scales.data(), headMoved, 1,
                       worldFloats.data())) {
    return 1;
  }
  std::cout << "head turned, changed nodes {head}:\n";
  printChanged(before, worldFloats);

  // Then the hips step forward: listing the hips recomputes everything below them.
  before = worldFloats;
  translations[3 * 3 + 2] = 0.25F;
  const std::int32_t hipsMoved[1] = {3};
  if (!scene->setPoses(translations.data(), rotations.data(), scales.data(), hipsMoved, 1,
                       worldFloats.data())) {
    return 1;
  }
  std::cout << "hips moved, changed nodes {hips}:\n";
  printChanged(before, worldFloats);
  printOrigins(*scene);

  // The same bits as a whole frame over the same arrays.
  std::vector<float> whole(16 * kNodes);
  if (!scene->setPoses(translations.data(), rotations.data(), scales.data(), whole.data())) {
    return 1;
  }
  const bool same =
      std::memcmp(whole.data(), worldFloats.data(), sizeof(float) * whole.size()) == 0;
  std::cout << "the bits of a whole frame: " << (same ? "yes" : "no") << '\n';

  // The joint matrices, world x inverse bind in the skin's joint order, 16
  // floats each, and one vertex moved as a vertex shader moves it: the tip of
  // the nose, bound to the head joint alone.
  std::vector<float> jointFloats(16 * skin->getCount());
  if (!scene->copyJointMatrices(skin.get(), jointFloats.data())) {
    return 1;  // a joint that is not a node of the scene
  }
  constexpr std::size_t kHeadJoint = 2;
  const float* headJoint = &jointFloats[16 * kHeadJoint];
  const double vertex[4] = {2, 2.25, 0.25, 1};
  double skinned[3];
  for (int r = 0; r < 3; ++r) {
    skinned[r] = 0;
    for (int c = 0; c < 4; ++c) {
      skinned[r] += headJoint[4 * c + r] * vertex[c];
    }
  }
  std::cout << "nose tip skinned: " << shown(skinned[0]) << ' ' << shown(skinned[1]) << ' '
            << shown(skinned[2]) << '\n';
  return 0;
}
