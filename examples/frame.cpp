#include <transform/matrix.h>

#include <cmath>
#include <cstddef>
#include <iostream>
#include <memory>
#include <vector>

int main() {
  // A scene of 21 nodes, four children each (node i's parent is (i - 1) / 4).
  // Every matrix is made once, before the first frame.
  constexpr std::size_t kNodes = 21;
  std::unique_ptr<Matrix> root(Matrix::getIdentity());
  std::unique_ptr<Matrix> local(new Matrix());
  std::vector<std::unique_ptr<Matrix>> world;
  std::vector<const Matrix*> worldList;  // the same matrices, for one copy out
  for (std::size_t i = 0; i < kNodes; ++i) {
    world.emplace_back(new Matrix());
    worldList.push_back(world.back().get());
  }
  std::vector<float> uniforms(16 * kNodes);  // for the GPU, node i at 16 i

  const double offset[3] = {1, 0.5, 0};
  const double axis[3] = {0, 0, 1};
  const double scale[3] = {0.8, 0.8, 0.8};
  for (int frame = 1; frame <= 60; ++frame) {
    // Nothing in a frame allocates. Parents come before their children, so
    // each node costs one product, however deep it sits.
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double angle = frame / 60.0 * static_cast<double>(1 + i % 4);
      const Matrix* parent = i == 0 ? root.get() : world[(i - 1) / 4].get();
      // local = offset x turn x scale, world = the parent's world x local.
      if (!local->setPose(offset, angle, axis, scale) ||
          !world[i]->setProduct(parent, local.get())) {
        return 1;  // a NaN or infinite pose, or a zero axis
      }
    }
    // The whole frame's world matrices into one buffer, as floats.
    if (!Matrix::copyColumnMajor(worldList.data(), kNodes, uniforms.data())) {
      return 1;  // a null matrix in the list
    }
  }

  // Where the origin of the last node ended up, and the float the GPU gets.
  double origin[4] = {0, 0, 0, 1};
  world[kNodes - 1]->multiplyPoint(origin, origin);
  std::cout << "last node at " << std::round(origin[0] * 1000) / 1000 << ' '
            << std::round(origin[1] * 1000) / 1000 << ", uniform x "
            << std::round(uniforms[16 * (kNodes - 1) + 12] * 1000) / 1000 << '\n';
}
