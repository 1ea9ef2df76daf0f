// An engine's own global Matrix: a different type that shares the library's
// class name and some of its member names. Its members are defined out of
// line, so the program links only if the library's Matrix symbols are not
// the global ones.

class Matrix {
 public:
  Matrix();
  static Matrix* getIdentity();
  float getPosition(int row, int column) const;

 private:
  float m[4];
};

Matrix::Matrix() : m{1.0F, 0.0F, 0.0F, 1.0F} {}

Matrix* Matrix::getIdentity() { return new Matrix(); }

float Matrix::getPosition(int row, int column) const { return m[row * 2 + column]; }

bool engineMatrixWorks() {
  Matrix* identity = Matrix::getIdentity();
  const bool works = identity->getPosition(1, 1) == 1.0F && identity->getPosition(0, 1) == 0.0F;
  delete identity;
  return works;
}
