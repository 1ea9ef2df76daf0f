// Built by a separate project against this library: composes two transforms
// on a stack and checks the printed product.

#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <iostream>
#include <memory>
#include <sstream>

int main() {
  std::unique_ptr<Matrix> move(Matrix::getTranslation(1, 2, 3));
  std::unique_ptr<Matrix> grow(Matrix::getScale(2, 3, 4, 0, 0, 0));
  stackMatrix stack;
  stack.push(move.get());
  stack.push(grow.get());
  std::unique_ptr<Matrix> product(stackMatrix::concatenate(&stack));

  std::ostringstream printed;
  std::streambuf* saved = std::cout.rdbuf(printed.rdbuf());
  product->printMatrix();
  std::cout.rdbuf(saved);

  const char* expected = "\n2 0 0 1 \n0 3 0 2 \n0 0 4 3 \n0 0 0 1 \n";
  if (printed.str() != expected) {
    std::cerr << "unexpected product:" << printed.str() << '\n';
    return 1;
  }
  std::cout << "consumer: ok\n";
  return 0;
}
