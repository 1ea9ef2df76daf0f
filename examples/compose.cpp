#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <memory>

int main() {
  std::unique_ptr<Matrix> move(Matrix::getTranslation(10, 0, 0));
  std::unique_ptr<Matrix> turn(Matrix::getRotationZ(1.5707963267948966));
  std::unique_ptr<Matrix> grow(Matrix::getScale(2, 2, 2, 0, 0, 0));

  stackMatrix stack;
  stack.push(move.get());  // pushed first: acts last
  stack.push(turn.get());
  stack.push(grow.get());  // pushed last: acts first

  // move x turn x grow: scale by 2, turn a quarter about Z, move by 10 in x.
  std::unique_ptr<Matrix> transform(stackMatrix::concatenate(&stack));
  transform->printMatrix();
}
