#ifndef TRANSFORM_MATRIX_H
#define TRANSFORM_MATRIX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

// The declarations of the classes, and their global names unless
// TRANSFORM_NO_GLOBAL_NAMES is defined.
#include "transform/fwd.h"

/// The library: Matrix, a 4x4 double matrix used as a homogeneous transform,
/// and stackMatrix, a stack that composes a chain of them into one matrix.
namespace xform {

namespace detail {
struct RowAccess;
}  // namespace detail

/// A 4x4 matrix of doubles used as a homogeneous transform of 3-D space.
///
/// Transforms are laid out for column vectors: a point (x, y, z, 1) is
/// multiplied from the right, so offsets sit in column 3. Indices are
/// (row, column), each 0..3; angles are radians. A point is a plain
/// double[4] (x, y, z, w): w = 1 for a point, w = 0 for a direction.
///
/// The camera builders follow the classic fixed-function conventions: a
/// right-handed eye space in which the camera sits at the origin looking down
/// -Z with +Y up, and clip space whose depth (z / w after getFrustum or
/// getPerspective, z after getOrthographic) runs from -1 at the near plane to
/// +1 at the far plane unless a ClipDepth says otherwise. Degenerate
/// arguments, listed beside each builder,
/// give nullptr and allocate nothing; other NaN or infinite arguments are not
/// rejected and flow into the entries as IEEE arithmetic says.
///
/// Storage is a table of 4 row pointers (new double*[4]) and 4 separately
/// allocated rows (new double[4]); the matrix owns them and releases them with
/// delete[]. Every operation other than the constructors that yields a matrix
/// returns a new heap object that the caller owns and releases with delete.
/// When memory runs out, std::bad_alloc reaches the caller and nothing
/// allocated so far is lost.
///
/// A matrix is a value: copying one (Matrix copy(m), copy = m) gives a
/// matrix with rows of its own and the same entries bit for bit, so matrices
/// can be held in a std::vector. getCopy gives such a copy on the heap and
/// setCopy writes one into an existing matrix. A product with the identity
/// is not a copy: it turns -0 into 0.
///
/// Threads: const operations on one matrix may run at the same time on any
/// number of threads, and so may the static builders. Anything that writes a
/// matrix (setPosition, setContent, writes through getContent's table,
/// assignment to it, the in-place forms setIdentity, setCopy, setProduct,
/// setPose, setInterpolated, setNormalMatrix and
/// stackMatrix::getProduct(stack, result) on their target, and the
/// many-matrix forms setFromColumnMajor, setPoses, setWorldMatrices and
/// setProducts on every matrix they write) needs the
/// caller's exclusion against every other access to that matrix, reads
/// included; copying, assignment and the in-place forms only read the
/// matrices they copy or combine. The run-time choice of processor path is
/// safe to reach from many threads at once, the first call included.
class Matrix {
 public:
  /// The clip-space depths that a projection maps the near and the far plane
  /// to: -1 and +1 (OpenGL's classic range), 0 and 1 (Vulkan, Direct3D,
  /// Metal, WebGPU), or 1 and 0 (reversed depth, for float depth buffers).
  /// A builder given any other value returns nullptr and allocates nothing.
  enum class ClipDepth { minusOneToOne, zeroToOne, oneToZero };

  /// A matrix with all 16 entries 0.0.
  Matrix();
  /// A matrix holding values[r][c] at (r, c); keeps no reference to values.
  explicit Matrix(const double (&values)[4][4]);
  /// Releases rows 0 to 3, then the row table.
  ~Matrix();
  /// A matrix of its own holding other's 16 entries bit for bit (-0 and NaN
  /// payloads included): a new row table and four new rows, five
  /// allocations, sharing nothing with other. When one fails, std::bad_alloc
  /// reaches the caller and the blocks already allocated are released.
  /// There are no move operations: an rvalue is copied too, so a matrix
  /// moved from keeps its entries and stays usable, and a std::vector of
  /// matrices copies each one (five allocations) when it grows.
  /// \since 2.1.0
  Matrix(const Matrix& other);
  /// Writes other's 16 entries into this matrix's own rows, bit for bit (-0
  /// and NaN payloads included), as setCopy does, and returns this matrix.
  /// Allocates nothing and cannot fail; the rows stay this matrix's own, so
  /// the two share nothing after. other may be this matrix, which stays as
  /// it is.
  /// \since 2.1.0
  Matrix& operator=(const Matrix& other) noexcept;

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
  /// printMatrix() written to out instead, in out's current number format;
  /// the five line ends flush out. Writes nothing else, changes no format.
  void printMatrix(std::ostream& out) const;
  /// Writes entry (r, c) to values[c * 4 + r], bit for bit: the column-major
  /// order graphics interfaces take. Cannot fail.
  void copyColumnMajor(double (&values)[16]) const;
  /// As above, each entry rounded to the nearest float (ties to even); one
  /// from FLT_MAX plus half a unit on becomes +-inf, as an IEEE conversion
  /// gives, and a NaN stays a NaN. For glUniformMatrix4fv and float uniform
  /// buffers.
  void copyColumnMajor(float (&values)[16]) const;
  /// As the double[16] form. Cannot fail.
  void copyColumnMajor(std::array<double, 16>& values) const;
  /// As the float[16] form, rounding included. Cannot fail.
  void copyColumnMajor(std::array<float, 16>& values) const;
  /// Writes count matrices into one buffer, 16 values each, one matrix
  /// after another: values[16 i .. 16 i + 15] get the very bits
  /// matrices[i]->copyColumnMajor gives, so a whole frame's uniforms go out
  /// in one call. A matrix may appear more than once. false, writing
  /// nothing, if matrices or values is null or any of the count entries is
  /// null (all are checked before anything is written). count 0: true,
  /// nothing read or written, even if matrices or values is null. The caller
  /// owns values (at least 16 x count floats), which must not overlap a
  /// matrix's rows. A static form with an explicit count, so that calls of
  /// the array forms above stay unambiguous.
  static bool copyColumnMajor(const Matrix* const* matrices, std::size_t count, float* values);
  /// As above with doubles, each matrix's values bit for bit as the
  /// double[16] form gives them.
  static bool copyColumnMajor(const Matrix* const* matrices, std::size_t count, double* values);
  /// New matrix with entry (r, c) = values[c * 4 + r], bit for bit (-0 and
  /// NaN payloads included): the exact inverse of copyColumnMajor; caller
  /// owns it.
  static Matrix* getFromColumnMajor(const double (&values)[16]);
  /// As the double[16] form.
  static Matrix* getFromColumnMajor(const std::array<double, 16>& values);
  /// New matrix with entry (r, c) = values[c * 4 + r], caller owns it. Every
  /// float is a double exactly, so the float[16] form of copyColumnMajor
  /// gives the values back bit for bit (-0 included; a NaN stays a NaN, its
  /// payload as the processor converts it). Cannot fail.
  /// \since 2.1.0
  static Matrix* getFromColumnMajor(const float (&values)[16]);
  /// As the float[16] form.
  /// \since 2.1.0
  static Matrix* getFromColumnMajor(const std::array<float, 16>& values);
  /// Reads count matrices from one buffer, 16 values each, one matrix after
  /// another: matrices[i] gets the entries getFromColumnMajor gives for
  /// values[16 i .. 16 i + 15], the mirror of the many-matrix
  /// copyColumnMajor. NaN and infinite values are stored as given. false,
  /// writing nothing, if matrices or values is null or any of the count
  /// entries is null (all are checked before anything is written). count
  /// 0: true, nothing read or written, even if matrices or values is null.
  /// A matrix listed more than once keeps the last of its values. The
  /// caller owns values (at least 16 x count floats), which must not
  /// overlap a matrix's rows.
  /// \since 2.1.0
  static bool setFromColumnMajor(Matrix* const* matrices, std::size_t count, const float* values);
  /// As above with doubles, each matrix's entries bit for bit as the
  /// double[16] form of getFromColumnMajor gives them.
  /// \since 2.1.0
  static bool setFromColumnMajor(Matrix* const* matrices, std::size_t count, const double* values);
  /// Writes count poses, one matrix each: matrices[i] gets the very bits of
  /// matrices[i]->setPose(t, q, s) with t = translations[3 i .. 3 i + 2], q
  /// = rotations[4 i .. 4 i + 3] as (x, y, z, w) in glTF's order and s =
  /// scales[3 i .. 3 i + 2], so a whole scene's local transforms are made in
  /// one call. Returns true. false, writing nothing at all, if an array is
  /// null, an entry of matrices is null, or setPose would refuse any one of
  /// the poses (a quaternion getRotation refuses, a NaN or infinite
  /// translation or scale, an entry beyond the double range): every pose is
  /// checked before anything is written. count 0: true, nothing read or
  /// written, even if the arrays are null. The caller owns the arrays (3 x
  /// count, 4 x count and 3 x count values), which must not overlap a
  /// matrix's rows; a matrix listed more than once keeps the last of its
  /// poses. Allocates nothing.
  /// \since 2.1.0
  static bool setPoses(Matrix* const* matrices, std::size_t count, const double* translations,
                       const double* rotations, const double* scales);
  /// As above with floats, each value widened to double first (exactly):
  /// the bits of setPose on the widened values. For glTF's float arrays.
  /// \since 2.1.0
  static bool setPoses(Matrix* const* matrices, std::size_t count, const float* translations,
                       const float* rotations, const float* scales);
  /// A scene graph's world transforms from its local ones, parents first:
  /// for i = 0, 1, ..., count - 1 in that order, world[i] gets world[p] x
  /// local[i] (the parent on the left) where p = parents[i] is 0..i - 1, or
  /// a copy of local[i] where p is -1; the very bits of the loop
  /// world[i]->setProduct(world[p], local[i]) or world[i]->setCopy(local[i]).
  /// Returns true. false, writing nothing at all, if an array is null, an
  /// entry of world or local is null, or a parent is neither -1 nor an
  /// earlier index (every entry is checked before anything is written).
  /// count 0: true, nothing read or written, even if the arrays are null.
  /// world may be the very same array as local (world[i] == local[i]: the
  /// locals are replaced by the world transforms, in place). Any other
  /// sharing (a world matrix that is also another node's local, or listed
  /// twice) gives exactly what the loop above gives, in its order. NaN and
  /// infinite entries are taken as setProduct takes them. The caller owns
  /// the arrays, count entries each. Allocates nothing.
  /// \since 2.1.0
  static bool setWorldMatrices(Matrix* const* world, std::size_t count, const Matrix* const* local,
                               const std::int32_t* parents);
  /// count products, one matrix each: out[i] gets left[i] x right[i], the
  /// very bits of out[i]->setProduct(left[i], right[i]), for i = 0, 1, ...
  /// in that order. out[i] may be left[i] or right[i] (in place); any other
  /// sharing between entries gives exactly what that loop gives. Returns
  /// true. false, writing nothing at all, if an array is null or any of the
  /// count entries of the three is null (all are checked before anything is
  /// written). count 0: true, nothing read or written, even if the arrays
  /// are null. The caller owns the arrays, count entries each. Allocates
  /// nothing.
  /// \since 2.1.0
  static bool setProducts(Matrix* const* out, std::size_t count, const Matrix* const* left,
                          const Matrix* const* right);
  /// New matrix with the same 16 entries bit for bit (-0 and NaN payloads
  /// included), caller owns it.
  Matrix* getCopy() const;
  /// Writes source's 16 entries into this matrix's own rows, bit for bit
  /// (-0 and NaN payloads included), and returns true: getCopy without the
  /// allocation. source may be this matrix, which stays as it is. nullptr:
  /// false, this matrix unchanged. Allocates nothing.
  bool setCopy(const Matrix* source);
  /// result = this matrix x the column point: result[i] sums entry (i, k) x
  /// point[k] from +0.0 over k = 0..3 in order, exactly as multiplyMatrix
  /// forms a column. point and result may be the same array. After a
  /// projection, divide by result[3] yourself.
  void multiplyPoint(const double (&point)[4], double (&result)[4]) const;
  /// As the double[4] form, the same bits; point and result may be the same
  /// array.
  void multiplyPoint(const std::array<double, 4>& point, std::array<double, 4>& result) const;
  /// multiplyPoint over count points stored x, y, z, w one after another
  /// (4 x count doubles at points, results likewise), each result the very
  /// bits multiplyPoint gives for that point (a NaN's sign and payload aside,
  /// which operand order decides). results may be points itself
  /// (in place); any other overlap of the two ranges is the caller's error
  /// and leaves the results unspecified. The caller owns both buffers. count
  /// 0, or a null points or results: does nothing.
  void multiplyPoints(const double* points, double* results, std::size_t count) const;
  /// New matrix this x other (this on the left), caller owns it. Each entry
  /// is summed from +0.0 over k = 0..3 in order, the same bits on every
  /// processor (a NaN's sign and payload aside). other may be this matrix;
  /// nullptr: returns nullptr and allocates nothing.
  Matrix* multiplyMatrix(const Matrix* other) const;
  /// Writes left x right into this matrix's own rows and returns true: the
  /// very bits of left->multiplyMatrix(right), a NaN's payload included.
  /// left, right or both may be this matrix (the product is formed first,
  /// then written). A null argument: false, this matrix unchanged. Allocates
  /// nothing.
  bool setProduct(const Matrix* left, const Matrix* right);
  /// New transpose of this matrix, caller owns it; this matrix is unchanged.
  Matrix* getTransposed() const;
  /// The determinant, exact for small integer entries. Rows and columns are
  /// scaled by powers of two where needed, so products of entries overflow
  /// or underflow only where entries of one row lie far apart: an entry
  /// 2^800 or more below its row's largest may count as 0. Terms that cancel
  /// can still round to 0. An affine
  /// matrix's is its 3x3 block's, so column 3 does not enter it; other NaN or
  /// infinite entries give NaN or +-inf.
  double getDeterminant() const;
  /// New inverse, caller owns it; an affine matrix's has row 3 exactly +0 +0
  /// +0 +1, and an entry beyond the double range comes out +-inf, never NaN.
  /// Scaled as getDeterminant is; where entries lying far below their own
  /// rows' largest meet in a product (2^-1000 or less once scaled, as with
  /// entries 2^340 apart in each of three rows), it underflows and the
  /// inverse's entries may lose bits.
  /// nullptr, allocating nothing, if an entry is NaN or infinite or the
  /// scaled determinant is exactly 0 (one that only underflows is not).
  Matrix* getInverse() const;
  /// New matrix for transforming normals, caller owns it: its upper-left 3x3
  /// block is the inverse transpose of this matrix's 3x3 block, scaled and
  /// divided as getInverse does an affine matrix's, and row 3 and column 3
  /// are the identity's, so multiplyPoint with w = 0 carries a normal over
  /// (renormalise it after). nullptr, allocating nothing, if an entry of the
  /// 3x3 block is NaN or infinite, its scaled determinant is exactly 0, or
  /// an entry of the result lies beyond the double range.
  Matrix* getNormalMatrix() const;
  /// Writes model->getNormalMatrix() into this matrix and returns true, the
  /// same bits; model may be this matrix. Where that gives nullptr, or model
  /// is null: false, this matrix unchanged. Allocates nothing.
  bool setNormalMatrix(const Matrix* model);

  /// New 4x4 identity, caller owns it.
  static Matrix* getIdentity();
  /// Writes the identity (+0 off the diagonal, 1 on it) into this matrix's
  /// own rows: getIdentity's entries without the allocation. Cannot fail.
  void setIdentity();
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
  /// New right-handed rotation by radians about the axis through the origin
  /// along (axisX, axisY, axisZ), of any length; caller owns it. About a
  /// coordinate axis it matches getRotationX/Y/Z within 3e-16 per entry.
  /// Axis (0, 0, 0): nullptr, nothing allocated.
  static Matrix* getRotation(double radians, double axisX, double axisY, double axisZ);
  /// New rotation by the unit quaternion (x, y, z, w), in glTF's order,
  /// caller owns it; q and -q give the same bits. The quaternion is divided
  /// by its length first, so one stored as floats, typed with four decimals
  /// or quantized to glTF's normalized bytes or shorts gives the rotation of
  /// the unit quaternion along it, to double precision; it is taken where
  /// x^2 + y^2 + z^2 + w^2 lies within kQuaternionTolerance of 1. Only
  /// + - x / and one square root: the same bits everywhere. The zero
  /// quaternion, a NaN or infinite component, or a squared length further
  /// from 1: nullptr, nothing allocated.
  /// \since 2.1.0
  static Matrix* getRotation(const double (&quaternion)[4]);
  /// How far x^2 + y^2 + z^2 + w^2 of a quaternion may lie from 1: 0.05.
  /// glTF stores a rotation as floats or as normalized signed bytes or
  /// shorts (c / 127, c / 32767). Rounding each component of a unit
  /// quaternion to one of its two neighbouring bytes, down or up, moves it
  /// by less than 2/127 and its squared length by less than 4/127 + 4/127^2
  /// = 0.032 (0.016 when each is rounded to the nearest byte); to shorts by
  /// less than 1.3e-4, to four decimals by 2e-4, to floats by 2.4e-7. 0.05
  /// takes all of these, the worst byte rounding with a margin of 1.5. A
  /// length outside 0.9747 .. 1.0247 (squared length below 0.95 or above
  /// 1.05) is refused, and with a margin of 15 so are quaternions that are
  /// no rotation's, such as (0.5, 0, 0, 0) (squared length 0.25) or
  /// (1, 1, 0, 0) (2).
  /// \since 2.1.0
  static constexpr double kQuaternionTolerance = 0.05;
  /// Writes the pose getTranslation(translation) x (getRotation(radians,
  /// axis) x getScale(scale, 0, 0, 0)) into this matrix and returns true: the
  /// very bits that chain of multiplyMatrix gives, from one sine and cosine;
  /// the axis may have any length. Axis (0, 0, 0), an argument that is NaN or
  /// infinite, or an entry beyond the double range: false, this matrix
  /// unchanged. Allocates nothing.
  bool setPose(const double (&translation)[3], double radians, const double (&axis)[3],
               const double (&scale)[3]);
  /// As above with the rotation getRotation(quaternion) gives, (x, y, z, w)
  /// in glTF's order, normalised as there: the very bits of
  /// getTranslation(translation) x (getRotation(quaternion) x getScale(scale,
  /// 0, 0, 0)). A quaternion getRotation refuses, a NaN or infinite
  /// translation or scale, or an entry beyond the double range: false, this
  /// matrix unchanged. Allocates nothing.
  /// \since 2.1.0
  bool setPose(const double (&translation)[3], const double (&quaternion)[4],
               const double (&scale)[3]);
  /// Writes to out the unit quaternion (x, y, z, w) a fraction t of the way
  /// from `from` to `to` and returns true: both keys in glTF's order,
  /// normalised as getRotation(quaternion) normalises them, blended along
  /// the shorter arc (`to` negated, the same rotation, where the keys' dot
  /// product is negative) at constant angular speed. t outside 0..1
  /// extrapolates, on past either key at that speed. t = 0 gives `from`
  /// normalised and t = 1 `to` normalised, negated where the shorter arc
  /// needs it, bit for bit; for every t, x^2 + y^2 + z^2 + w^2 of out lies
  /// within 1e-15 of 1. Keys equal or opposite (q and -q) once normalised
  /// give `from` normalised for every t (at t = 1 with the sign of its
  /// zeros as the negated `to` gives them). The shorter arc is chosen by
  /// the sign of the keys' dot product as given, computed exactly, so keys
  /// a half turn apart (dot product exactly 0), which have two arcs as
  /// short, turn towards `to` as given, never as rounding falls. The
  /// library's own sine, cosine and arc tangent: the same bits everywhere.
  /// out may be from or to. A key getRotation(quaternion) refuses, t NaN or
  /// infinite, or keys that differ with t so large (beyond about 1e308)
  /// that t times the angle between them overflows: false, out unchanged.
  /// Allocates nothing.
  /// \since 2.1.0
  static bool interpolateQuaternion(const double (&from)[4], const double (&to)[4], double t,
                                    double (&out)[4]);

  /// New perspective projection of the view frustum whose near plane spans
  /// [left, right] x [bottom, top] at distance zNear, far plane at zFar;
  /// caller owns it. Eye-space z = -zNear goes to clip depth -1 and
  /// z = -zFar to +1. zFar = +inf gives the limit as zFar grows (row 2 is
  /// 0 0 -1 -2 zNear: no NaN, and finite for finite zNear up to DBL_MAX / 2)
  /// in which only the near plane's depth is reached. zNear > zFar is accepted:
  /// the planes still map to their depths. nullptr, nothing allocated, if
  /// left == right, bottom == top, zNear <= 0, zFar <= 0 or zNear == zFar.
  static Matrix* getFrustum(double left, double right, double bottom, double top, double zNear,
                            double zFar);
  /// As above, the near plane going to depth -1, 0 or 1 and the far plane to
  /// +1, 1 or 0 as depth says; minusOneToOne gives the same bits as the form
  /// above. With zFar = +inf a point at eye distance d gets depth
  /// 1 - 2 zNear / d, 1 - zNear / d or zNear / d. Degenerate arguments as
  /// above, in every depth range.
  static Matrix* getFrustum(double left, double right, double bottom, double top, double zNear,
                            double zFar, ClipDepth depth);
  /// New symmetric perspective projection with vertical field of view
  /// fovyRadians and aspect = width / height; caller owns it. Depths as for
  /// getFrustum, zFar = +inf and zNear > zFar included. nullptr, nothing
  /// allocated, if fovyRadians <= 0 or >= pi, aspect <= 0, zNear <= 0,
  /// zFar <= 0 or zNear == zFar.
  static Matrix* getPerspective(double fovyRadians, double aspect, double zNear, double zFar);
  /// As above with the depth range chosen as for getFrustum; minusOneToOne
  /// gives the same bits as the form above. Degenerate arguments as above.
  static Matrix* getPerspective(double fovyRadians, double aspect, double zNear, double zFar,
                                ClipDepth depth);
  /// New orthographic projection of the box [left, right] x [bottom, top] x
  /// [-zFar, -zNear] in eye space (zNear may be negative); caller owns it.
  /// z = -zNear goes to depth -1, z = -zFar to +1. nullptr, nothing
  /// allocated, if left == right, bottom == top or zNear == zFar.
  static Matrix* getOrthographic(double left, double right, double bottom, double top, double zNear,
                                 double zFar);
  /// As above, z = -zNear going to depth -1, 0 or 1 and z = -zFar to +1, 1
  /// or 0 as depth says; minusOneToOne gives the same bits as the form
  /// above. Degenerate arguments as above, in every depth range.
  static Matrix* getOrthographic(double left, double right, double bottom, double top, double zNear,
                                 double zFar, ClipDepth depth);
  /// New view transform of a camera at eye looking at center, up giving the
  /// upward direction: eye goes to the origin, center onto -Z; caller owns
  /// it. nullptr, nothing allocated, if eye == center, or up is (0, 0, 0) or
  /// parallel to center - eye (their cross product is exactly zero once both
  /// are scaled so their largest component has magnitude 1). Entries are the
  /// same bits on every processor, a NaN entry's sign and payload aside.
  static Matrix* getLookAt(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                           double centerZ, double upX, double upY, double upZ);

  /// New window-from-clip transform of the viewport with lower corner (x, y)
  /// and size width x height for a projection with the given depth range,
  /// caller owns it: after the divide by w, clip x -1..1 goes to
  /// x..x + width, y -1..1 to y..y + height, and depth to window depth 0..1:
  /// (z + 1) / 2 for minusOneToOne, z itself for zeroToOne and oneToZero (so
  /// reversed depth keeps the near plane at 1). A negative width or height
  /// is accepted and mirrors that axis: a negative height maps a window whose
  /// y runs downward (or Vulkan's clip space, whose y points down), and clip
  /// x -1..1 then still goes to x..x + width, right to left. nullptr, nothing
  /// allocated, if depth is not one of the three ranges, width or height is
  /// 0, an argument is NaN or infinite, or x + width / 2 or y + height / 2
  /// overflows.
  static Matrix* getViewport(double x, double y, double width, double height, ClipDepth depth);
  /// getViewport(x, y, width, height, ClipDepth::minusOneToOne), the same
  /// bits. Deprecated: it silently assumes -1..1 clip depth, which maps a
  /// 0..1 or reversed-depth projection's near plane to window depth 0.5.
  [[deprecated(
      "assumes ClipDepth::minusOneToOne: pass the ClipDepth the projection was built with, "
      "getViewport(x, y, width, height, depth)")]] static Matrix*
  getViewport(double x, double y, double width, double height);
  /// result = (x, y, z) of this matrix x (x, y, z, 1), formed as multiplyPoint
  /// forms it, divided by its w: on viewport x projection x view the window
  /// point, on that matrix's getInverse() the world point (unproject). false,
  /// result unchanged, if w is 0 or a quotient is NaN or infinite.
  bool projectPoint(const double (&point)[3], double (&result)[3]) const;
  /// The line of sight under a window point, on viewport x projection x view
  /// for a projection (and viewport) built with the given depth range:
  /// origin = the world point on the near plane, direction = a unit vector
  /// from the near plane towards the far one. Perspective and orthographic
  /// projections alike, a far plane at infinity included.
  ///
  /// The depth range must fit the matrix. Let nearW and farW be the w of
  /// getInverse() x (windowX, windowY, d, 1) for the near plane's and the far
  /// plane's window depth d (0 and 1, or 1 and 0 for oneToZero): the
  /// reciprocals of the two points' clip w, which grows with the distance in
  /// front of a perspective eye and is the same everywhere for an
  /// orthographic projection. Where |farW| > |nearW| (1 + 2^-40), the near
  /// point lies further from the eye than the far one and the ray would start
  /// beyond its far end: the sign of a depth range that is not the one the
  /// projection was built with (reversed depth queried as another range, or
  /// the other way round), and of a projection built (by getFrustum or
  /// getPerspective) with zNear > zFar.
  /// minusOneToOne and zeroToOne share their window depths, so either gives
  /// the other's ray. An orthographic projection has one w everywhere, so
  /// its range cannot be checked: queried with the wrong one, it gives the
  /// ray from the far plane towards the near one.
  ///
  /// false, outputs unchanged, if depth is not one of the three ranges, a
  /// window coordinate is NaN or infinite, the matrix has no inverse, the
  /// depth range does not fit as above, or the ray comes out NaN or
  /// infinite.
  bool getPickRay(double windowX, double windowY, ClipDepth depth, double (&origin)[3],
                  double (&direction)[3]) const;
  /// getPickRay(windowX, windowY, ClipDepth::minusOneToOne, origin,
  /// direction), the same result. Deprecated: it silently assumes -1..1
  /// clip depth.
  [[deprecated(
      "assumes ClipDepth::minusOneToOne: pass the ClipDepth the projection was built with, "
      "getPickRay(windowX, windowY, depth, origin, direction)")]] bool
  getPickRay(double windowX, double windowY, double (&origin)[3], double (&direction)[3]) const;
  /// The six planes (a, b, c, d) of the view volume, left, right, bottom,
  /// top, near, far, on projection x view (world space) or projection x view
  /// x model (that model's space) for a projection built with the given
  /// depth range, each range with its own near and far plane: (x, y, z) lies
  /// inside exactly when a x + b y + c z + d >= 0 for all six, up to rounding
  /// at the boundary; (a, b, c) has length 1. A far plane at infinity is
  /// exactly (0, 0, 0, 1). false, planes unchanged, if an entry is NaN or
  /// infinite, depth is not one of the three ranges, or a plane other than
  /// an infinite far one has (a, b, c) zero or does not come out finite.
  bool getFrustumPlanes(double (&planes)[6][4], ClipDepth depth) const;
  /// getFrustumPlanes(planes, ClipDepth::minusOneToOne), the same result.
  /// Deprecated: it silently assumes -1..1 clip depth, whose near plane lies
  /// behind a 0..1 projection's.
  [[deprecated(
      "assumes ClipDepth::minusOneToOne: pass the ClipDepth the projection was built with, "
      "getFrustumPlanes(planes, depth)")]] bool
  getFrustumPlanes(double (&planes)[6][4]) const;
  /// Takes apart getTranslation(t) x getRotation(radians, axis) x
  /// getScale(s, 0, 0, 0): translation = column 3, scale = the lengths of
  /// columns 0 to 2 (x negated where the 3x3 block mirrors, so what remains
  /// is a proper rotation), radians in [0, pi] about the unit axis (1, 0, 0
  /// for no rotation; for a half turn, the axis's largest component is
  /// positive, the first such if two are equal). Columns perpendicular to
  /// within kShearTolerance count as rounding, as in poses stored as floats:
  /// the rotation is the one nearest their directions (three Newton steps
  /// to the orthogonal factor of their polar decomposition), so setPose of
  /// the result rebuilds each column to within its length times its
  /// departure from perpendicular: float precision for a float pose.
  /// A column of three zeros (exactly; a tiny one is a column like any
  /// other) is a scale of +0. With one such column the other two fix the
  /// rotation, its axis completing a right-handed frame (a flat block has no
  /// handedness and is reported unmirrored). With one nonzero column the
  /// rotation is the least turn that carries that column's axis onto its
  /// direction (none if it lies along it; if it points the opposite way, a
  /// half turn about the next axis: y for x, z for y, x for z); with none,
  /// no rotation. false, outputs unchanged, if row 3 is not exactly
  /// 0 0 0 1, an entry is NaN or infinite, a column's length overflows, or
  /// two nonzero columns' directions are further than kShearTolerance from
  /// perpendicular (their unit vectors' dot product): a shear is refused,
  /// never turned into a pose.
  bool decompose(double (&translation)[3], double& radians, double (&axis)[3],
                 double (&scale)[3]) const;
  /// As above, the rotation given as the unit quaternion (x, y, z, w) in
  /// glTF's order with w >= 0: (x, y, z) is the axis above times the sine of
  /// half the angle, w its cosine, so a half turn has w = 0 and the axis's
  /// tie rule. Mirrors, zero scales and float rounding are taken as above,
  /// translation and scale are the above's bit for bit, and the same
  /// matrices are refused (false, outputs unchanged). Only + - x / and
  /// square roots: the same bits everywhere.
  /// \since 2.1.0
  bool decompose(double (&translation)[3], double (&quaternion)[4], double (&scale)[3]) const;
  /// Largest |dot product| of two columns' unit directions that decompose
  /// takes for rounding. A pose rounded to float and back is off by about
  /// 1e-7 (each entry within 2^-24 of itself), a shear one can see on
  /// screen starts near 1e-3: 1e-4 takes the first with a thousandfold
  /// margin and refuses the second with a tenfold one.
  static constexpr double kShearTolerance = 1e-4;
  /// New pose a fraction t of the way from `from` to `to`, caller owns it:
  /// both decomposed, translation and scale interpolated linearly (so a
  /// mirror flips through a zero scale, a flat matrix), rotation along the
  /// shorter arc at constant angular speed; t outside 0..1 extrapolates.
  /// t = 0 gives `from`'s entries and t = 1 `to`'s, bit for bit. A key with
  /// fewer than two nonzero columns takes the other key's rotation (turned
  /// the least that keeps its one nonzero column where it is, if it has
  /// one), so a blend towards scale (0, 0, 0) shrinks in place without
  /// turning; where both keys are such, `to` follows `from`'s rotation as
  /// decompose reports it. A key with a zero column has no handedness:
  /// beside a mirrored key it is blended as mirrored (x scale and x axis
  /// negated, the same matrix), so the blend does not turn a half turn.
  /// Where both arcs are equally short (a half turn between the two), it
  /// turns the way decompose's axes give: from the identity, about the half
  /// turn's axis as decompose reports it, by +pi t. nullptr, nothing
  /// allocated, if either is null or does not decompose, t is NaN or
  /// infinite, or an entry would overflow.
  static Matrix* getInterpolated(const Matrix* from, const Matrix* to, double t);
  /// Writes getInterpolated(from, to, t) into this matrix and returns true,
  /// the same bits; from or to may be this matrix (both are read before it
  /// is written). Where that gives nullptr: false, this matrix unchanged.
  /// Allocates nothing.
  bool setInterpolated(const Matrix* from, const Matrix* to, double t);

  // NaN and infinite arguments are accepted everywhere: they are stored as
  // given and propagate through products as IEEE arithmetic says.

 private:
  // Lets the library's own loops read the rows without a call per matrix.
  friend struct detail::RowAccess;

  double** rowTable;
};

}  // namespace xform

#endif  // TRANSFORM_MATRIX_H
