#ifndef TRANSFORM_MATRIX_H
#define TRANSFORM_MATRIX_H

namespace transform_detail {
struct RowAccess;
}  // namespace transform_detail

/// A 4x4 matrix of doubles used as a homogeneous transform of 3-D space.
///
/// Transforms are laid out for column vectors: a point (x, y, z, 1) is
/// multiplied from the right, so offsets sit in column 3. Indices are
/// (row, column), each 0..3; angles are radians.
///
/// Storage is a table of 4 row pointers (new double*[4]) and 4 separately
/// allocated rows (new double[4]); the matrix owns them and releases them with
/// delete[]. Every operation that yields a matrix returns a new heap object
/// that the caller owns and releases with delete. When memory runs out,
/// std::bad_alloc reaches the caller and nothing allocated so far is lost.
///
/// To copy a matrix, transpose its transpose (and release the first
/// transpose): the result is a new matrix equal bit for bit, -0 and NaN
/// included. A product with the identity is not a copy: it turns -0 into 0.
class Matrix {
 public:
  /// A matrix with all 16 entries 0.0.
  Matrix();
  /// A matrix holding values[r][c] at (r, c); keeps no reference to values.
  explicit Matrix(const double (&values)[4][4]);
  /// Releases rows 0 to 3, then the row table.
  ~Matrix();
  /// Not copyable or assignable: a copy sharing the rows would release them
  /// twice.
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  /// The matrix's own row table, not a copy: writes through it change the
  /// matrix, which still owns the table.
  double** getContent();
  /// Adopts rows (a new double*[4] whose 4 entries are new double[4]) as the
  /// storage and releases it on destruction; the table held before is not
  /// released (take it with getContent first). nullptr: nothing changes.
  /// rows must not belong to another matrix: b->setContent(a->getContent())
  /// leaves a and b owning one table, which is then released twice.
  void setContent(double** rows);
  /// The entry at (rowIndex, columnIndex); a quiet NaN, reading nothing, when
  /// either index is outside 0..3.
  double getPosition(int rowIndex, int columnIndex) const;
  /// Stores newValue at (rowIndex, columnIndex); an index outside 0..3 is
  /// ignored and the matrix stays unchanged.
  void setPosition(int rowIndex, int columnIndex, double newValue);
  /// Writes a line end, then each row as four numbers each followed by one
  /// space and a line end, to std::cout in its current number format; each
  /// of the five line ends flushes. A NaN prints as nan or -nan by its sign
  /// bit.
  void printMatrix() const;
  /// New matrix this x other (this on the left), caller owns it. Each entry
  /// is summed from +0.0 over k = 0..3 in order. other may be this matrix;
  /// nullptr: returns nullptr and allocates nothing.
  Matrix* multiplyMatrix(const Matrix* other) const;
  /// New transpose of this matrix, caller owns it; this matrix is unchanged.
  Matrix* getTransposed() const;

  /// New 4x4 identity, caller owns it.
  static Matrix* getIdentity();
  /// New translation by (dx, dy, dz), stored in column 3; caller owns it.
  static Matrix* getTranslation(double dx, double dy, double dz);
  /// New right-handed rotation about X by radians, caller owns it. The -sin
  /// entry is the negated sine, so an angle of +0.0 stores -0.
  static Matrix* getRotationX(double radians);
  /// New right-handed rotation about Y by radians, caller owns it. As for X,
  /// an angle of +0.0 stores -0 in the -sin entry.
  static Matrix* getRotationY(double radians);
  /// New right-handed rotation about Z by radians, caller owns it. As for X,
  /// an angle of +0.0 stores -0 in the -sin entry.
  static Matrix* getRotationZ(double radians);
  /// New scale by (sx, sy, sz) on the diagonal followed by the offset
  /// (tx, ty, tz) in column 3, as getTranslation stores it; caller owns it.
  static Matrix* getScale(double sx, double sy, double sz, double tx, double ty, double tz);

  // NaN and infinite arguments are accepted everywhere: they are stored as
  // given and propagate through products as IEEE arithmetic says.

 private:
  // Lets the library's own loops read the rows without a call per matrix.
  friend struct transform_detail::RowAccess;

  double** rowTable;
};

#endif  // TRANSFORM_MATRIX_H
