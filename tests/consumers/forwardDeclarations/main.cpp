// The library's headers first, then the program's.
#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <iostream>
#include <memory>

#include "scene.h"

int main() {
  std::unique_ptr<Matrix> move(Matrix::getTranslation(1.0, 2.0, 3.0));
  std::unique_ptr<Matrix> grow(Matrix::getScale(2.0, 2.0, 2.0, 0.0, 0.0, 0.0));
  const SceneNode root = {move.get(), nullptr};
  const SceneNode child = {grow.get(), &root};
  std::unique_ptr<Matrix> world(worldOf(child));
  // The global name and the namespaced one are one type.
  xform::Matrix* same = world.get();
  if (same->getPosition(0, 0) != 2.0 || same->getPosition(2, 3) != 3.0) {
    std::cerr << "unexpected world transform\n";
    return 1;
  }
  std::cout << "consumer: ok\n";
  return 0;
}
