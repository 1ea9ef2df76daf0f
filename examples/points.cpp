#include <transform/matrix.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <vector>

int main() {
  // A point cloud, or a mesh's vertex buffer: x, y, z, w of each point, one
  // point after another.
  std::vector<double> cloud = {
      1, 0, 0, 1,  // a point on the x axis
      0, 2, 0, 1,  // one on the y axis
      0, 0, 3, 1,  // one on the z axis
      1, 1, 1, 0,  // w = 0: a direction, which scales but does not move
  };
  // Scale by 2, then move by (10, 20, 30).
  std::unique_ptr<Matrix> place(Matrix::getScale(2, 2, 2, 10, 20, 30));

  // In place: the results overwrite the points. The buffer stays the caller's.
  place->multiplyPoints(cloud.data(), cloud.data(), cloud.size() / 4);

  for (std::size_t i = 0; i < cloud.size(); i += 4) {
    std::cout << cloud[i] << ' ' << cloud[i + 1] << ' ' << cloud[i + 2] << ' ' << cloud[i + 3]
              << '\n';
  }
}
