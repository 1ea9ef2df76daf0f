// Two keyframes of a node as a glTF file stores them: translation, rotation
// as a unit quaternion (x, y, z, w) and scale, all floats. Each key becomes
// a matrix through setPose, the frames between them are blended with
// setInterpolated, and all the frames go out in one float buffer, as a GPU
// uniform buffer takes them. The middle frame is taken apart again into a
// quaternion, as an exporter writing glTF would.

#include <transform/matrix.h>

#include <cstddef>
#include <iomanip>
#include <iostream>
#include <memory>
#include <vector>

struct Node {
  float translation[3];
  float rotation[4];  // x, y, z, w
  float scale[3];
};

// A quarter turn about y, stored as floats: 0.70710677 is sqrt(1/2) rounded
// to float, within the library's tolerance of unit length.
const Node kKeys[2] = {
    {{0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F, 1.0F}, {1.0F, 1.0F, 1.0F}},
    {{4.0F, 2.0F, 0.0F}, {0.0F, 0.70710677F, 0.0F, 0.70710677F}, {2.0F, 2.0F, 2.0F}},
};

// The key's matrix; nullptr if its quaternion is refused.
std::unique_ptr<Matrix> matrixOf(const Node& node) {
  const double translation[3] = {node.translation[0], node.translation[1], node.translation[2]};
  const double rotation[4] = {node.rotation[0], node.rotation[1], node.rotation[2],
                              node.rotation[3]};
  const double scale[3] = {node.scale[0], node.scale[1], node.scale[2]};
  std::unique_ptr<Matrix> matrix(Matrix::getIdentity());
  if (!matrix->setPose(translation, rotation, scale)) {
    return nullptr;
  }
  return matrix;
}

int main() {
  const std::unique_ptr<Matrix> from = matrixOf(kKeys[0]);
  const std::unique_ptr<Matrix> to = matrixOf(kKeys[1]);
  if (!from || !to) {
    std::cerr << "a key's rotation is not a unit quaternion\n";
    return 1;
  }

  // Five frames from the first key to the second, each blended in place.
  constexpr std::size_t kFrames = 5;
  std::vector<std::unique_ptr<Matrix>> frames;
  std::vector<const Matrix*> list;
  for (std::size_t i = 0; i < kFrames; ++i) {
    frames.emplace_back(Matrix::getIdentity());
    const double t = static_cast<double>(i) / (kFrames - 1);
    if (!frames.back()->setInterpolated(from.get(), to.get(), t)) {
      return 1;
    }
    list.push_back(frames.back().get());
  }

  // One buffer for the whole animation, 16 floats a frame.
  std::vector<float> buffer(16 * kFrames);
  if (!Matrix::copyColumnMajor(list.data(), list.size(), buffer.data())) {
    return 1;
  }
  std::cout << std::fixed << std::setprecision(4);
  for (std::size_t i = 0; i < kFrames; ++i) {
    std::cout << "frame " << i << ":";
    for (std::size_t k = 0; k < 16; ++k) {
      std::cout << ' ' << buffer[16 * i + k];
    }
    std::cout << '\n';
  }

  // The middle frame as glTF would store it again.
  double translation[3];
  double rotation[4];
  double scale[3];
  if (!frames[kFrames / 2]->decompose(translation, rotation, scale)) {
    return 1;
  }
  std::cout << "middle: translation " << translation[0] << ' ' << translation[1] << ' '
            << translation[2] << ", rotation " << rotation[0] << ' ' << rotation[1] << ' '
            << rotation[2] << ' ' << rotation[3] << ", scale " << scale[0] << ' ' << scale[1] << ' '
            << scale[2] << '\n';
  return 0;
}
