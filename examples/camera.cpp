#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <iostream>
#include <memory>

int main() {
  // A 60-degree lens on a 16:9 screen that sees from 0.1 to 100 units away.
  std::unique_ptr<Matrix> lens(Matrix::getPerspective(1.0471975511965976, 16.0 / 9.0, 0.1, 100));
  // The camera stands at (4, 3, 5) and looks at the origin, +Y up.
  std::unique_ptr<Matrix> view(Matrix::getLookAt(4, 3, 5, 0, 0, 0, 0, 1, 0));
  // The model: a quarter turn about the diagonal (1, 1, 1), then moved to (0, 1, -2).
  std::unique_ptr<Matrix> move(Matrix::getTranslation(0, 1, -2));
  std::unique_ptr<Matrix> turn(Matrix::getRotation(1.5707963267948966, 1, 1, 1));
  if (!lens || !view || !turn) {
    return 1;  // degenerate arguments give nullptr
  }

  stackMatrix stack;
  stack.push(lens.get());  // pushed first: acts last
  stack.push(view.get());
  stack.push(move.get());
  stack.push(turn.get());  // pushed last: acts first

  // lens x view x move x turn: model space straight to clip space.
  std::unique_ptr<Matrix> camera(stackMatrix::concatenate(&stack));
  camera->printMatrix(std::cout);

  // A corner of the model through the camera; divide by w for the screen.
  double corner[4] = {1, 0, 0, 1};
  camera->multiplyPoint(corner, corner);
  std::cout << "screen " << corner[0] / corner[3] << ' ' << corner[1] / corner[3] << ", depth "
            << corner[2] / corner[3] << '\n';
}
