// Code that writes using namespace std; and calls transform unqualified must
// still compile once the library is included: no library name is transform.

#include <transform/matrix.h>
#include <transform/stackMatrix.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace std;

int main() {
  vector<double> offsets = {1.0, 2.0, 3.0};
  transform(offsets.begin(), offsets.end(), offsets.begin(), [](double v) { return 2.0 * v; });
  unique_ptr<Matrix> move(Matrix::getTranslation(offsets[0], offsets[1], offsets[2]));
  stackMatrix stack;
  stack.push(move.get());
  unique_ptr<Matrix> product(stackMatrix::concatenate(&stack));
  return product->getPosition(2, 3) == 6.0 ? 0 : 1;
}
