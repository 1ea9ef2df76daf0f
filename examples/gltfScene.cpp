// A skinned glTF scene, one frame of it: the nodes' local matrices from their
// translation, rotation and scale (or their matrix property), world matrices from
// the parent indices, joint matrices for the skin, and one animation sampled
// between two keys. The arrays are laid out as a glTF file's nodes, skin and
// accessors hold them, all floats.

#include <transform/matrix.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <vector>

namespace {

constexpr std::size_t kNodes = 5;
const char* const kNames[kNodes] = {"root", "hips", "spine", "head", "arm"};
// Each node's parent, -1 for a root; parents come before their children.
const std::int32_t kParents[kNodes] = {-1, 0, 1, 2, 2};

// The root node has a matrix property: 16 floats, column by column (a move by 2 in x).
const float kRootMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};

// Nodes 1 to 4 have translation, rotation (x, y, z, w) and scale instead.
const float kTranslations[3 * (kNodes - 1)] = {0, 1, 0, 0, 0.5F, 0, 0, 0.5F, 0, 0.25F, 0.375F, 0};
const float kRotations[4 * (kNodes - 1)] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kScales[3 * (kNodes - 1)] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The skin: its joints (node indices) and their inverse bind matrices, the
// inverse of each joint's world matrix in the pose the mesh was bound in.
constexpr std::size_t kJoints = 4;
const std::size_t kJointNodes[kJoints] = {1, 2, 3, 4};
const float kInverseBind[16 * kJoints] = {
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -1,      0, 1,  // hips
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -1.5F,   0, 1,  // spine
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2,     -2,      0, 1,  // head
    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.25F, -1.875F, 0, 1,  // arm
};

// Two keys of an animation: the hips move forward by 1, the head turns a
// quarter turn about y (0.70710677 is sqrt(1/2) rounded to float).
const float kHipsFrom[3] = {0, 1, 0};
const float kHipsTo[3] = {0, 1, 1};
const float kHeadFrom[4] = {0, 0, 0, 1};
const float kHeadTo[4] = {0, 0.70710677F, 0, 0.70710677F};

// Three decimals, and never -0.
double shown(double value) { return std::round(value * 1000) / 1000 + 0.0; }

}  // namespace

int main() {
  // Every matrix is made once; Matrix copies deeply, so a vector holds them.
  std::vector<Matrix> local(kNodes);
  std::vector<Matrix> world(kNodes);
  std::vector<Matrix> inverseBind(kJoints);
  std::vector<Matrix> joint(kJoints);
  // Lists of pointers, which the many-matrix calls take.
  std::vector<Matrix*> localList;
  std::vector<Matrix*> worldList;
  for (std::size_t i = 0; i < kNodes; ++i) {
    localList.push_back(&local[i]);
    worldList.push_back(&world[i]);
  }
  std::vector<Matrix*> inverseBindList;
  std::vector<Matrix*> jointList;
  std::vector<Matrix*> jointWorldList;
  for (std::size_t k = 0; k < kJoints; ++k) {
    inverseBindList.push_back(&inverseBind[k]);
    jointList.push_back(&joint[k]);
    jointWorldList.push_back(&world[kJointNodes[k]]);
  }

  // Local matrices: the root's from its 16 floats, the others from their
  // translation, rotation and scale, each as setPose gives it.
  if (!Matrix::setFromColumnMajor(localList.data(), 1, kRootMatrix) ||
      !Matrix::setPoses(localList.data() + 1, kNodes - 1, kTranslations, kRotations, kScales) ||
      !Matrix::setFromColumnMajor(inverseBindList.data(), kJoints, kInverseBind)) {
    return 1;  // a NaN or infinite value, or a rotation that is not a unit quaternion
  }

  // The animation a quarter of the way from its first key to its second:
  // translation linearly, rotation along the shorter arc.
  const double t = 0.25;
  double hips[3];
  for (int i = 0; i < 3; ++i) {
    hips[i] = kHipsFrom[i] + (kHipsTo[i] - kHipsFrom[i]) * t;
  }
  const double headFrom[4] = {kHeadFrom[0], kHeadFrom[1], kHeadFrom[2], kHeadFrom[3]};
  const double headTo[4] = {kHeadTo[0], kHeadTo[1], kHeadTo[2], kHeadTo[3]};
  double head[4];
  const double noMove[3] = {0, 0.5, 0};
  const double unitScale[3] = {1, 1, 1};
  const double noTurn[4] = {0, 0, 0, 1};
  if (!Matrix::interpolateQuaternion(headFrom, headTo, t, head) ||
      !local[1].setPose(hips, noTurn, unitScale) || !local[3].setPose(noMove, head, unitScale)) {
    return 1;
  }

  // World matrices: world = the parent's world x local, parents first. Then
  // the joint matrices, world x inverse bind, into one float buffer for the
  // vertex shader.
  std::vector<float> jointBuffer(16 * kJoints);
  if (!Matrix::setWorldMatrices(worldList.data(), kNodes, localList.data(), kParents) ||
      !Matrix::setProducts(jointList.data(), kJoints, jointWorldList.data(),
                           inverseBindList.data()) ||
      !Matrix::copyColumnMajor(jointList.data(), kJoints, jointBuffer.data())) {
    return 1;  // a null matrix or a parent index out of order
  }

  std::cout << std::fixed << std::setprecision(3);
  std::cout << "head rotation at t = 0.25: " << shown(head[0]) << ' ' << shown(head[1]) << ' '
            << shown(head[2]) << ' ' << shown(head[3]) << '\n';
  for (std::size_t i = 0; i < kNodes; ++i) {
    std::cout << kNames[i] << ": world origin " << shown(world[i].getPosition(0, 3)) << ' '
              << shown(world[i].getPosition(1, 3)) << ' ' << shown(world[i].getPosition(2, 3))
              << '\n';
  }
  // A vertex of the mesh, the tip of the nose, bound to the head joint alone,
  // moved as a vertex shader moves it with that joint's 16 floats.
  constexpr std::size_t kHeadJoint = 2;
  const float* headJoint = &jointBuffer[16 * kHeadJoint];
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
