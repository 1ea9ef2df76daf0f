#ifndef TRANSFORM_SCENE_H
#define TRANSFORM_SCENE_H

#include <cstddef>
#include <cstdint>

#include "transform/fwd.h"
#include "transform/matrix.h"

namespace xform {

namespace detail {
struct SceneAccess;
struct SceneFrames;
}  // namespace detail

/// A skin's joints and inverse bind matrices, as a glTF skin lists them, for
/// Scene::copyJointMatrices. Made once by getSkin; holds copies of both, so
/// the caller's arrays may go after. Not copyable.
///
/// Threads: a skin is never written after it is made, so any number of
/// threads may use one at once.
/// \since 2.2.0
class Skin {
 public:
  /// New skin of count joints, caller owns it (delete). joints are the
  /// file's node indices (a node may be listed more than once);
  /// inverseBinds holds 16 column-major floats a joint, joint k's at
  /// inverseBinds + 16 k, as glTF stores them, widened to doubles exactly
  /// and kept as given (NaN and infinite values included). Storage: one
  /// block of 132 bytes a joint. nullptr, nothing allocated, if joints or
  /// inverseBinds is null while count is not 0, a joint index is negative,
  /// or count is above 2^31 - 1 or its storage would not fit in the address
  /// space (above about 32 million joints where size_t has 32 bits). count 0: an empty skin, whose
  /// joint matrices are none. When memory runs out, std::bad_alloc reaches the caller and nothing
  /// is lost. \since 2.2.0
  static Skin* getSkin(const std::int32_t* joints, std::size_t count, const float* inverseBinds);
  /// Releases the skin's storage.
  /// \since 2.2.0
  ~Skin();
  /// Not copyable: a skin is made once and handed around by pointer.
  /// \since 2.2.0
  Skin(const Skin&) = delete;
  /// Not assignable, for the same reason.
  /// \since 2.2.0
  Skin& operator=(const Skin&) = delete;
  /// The number of joints.
  /// \since 2.2.0
  std::size_t getCount() const;

 private:
  friend struct detail::SceneFrames;
  Skin() = default;

  std::size_t jointCount = 0;
  unsigned char* storage = nullptr;
  // Into storage: inverse bind k's rows at inverseBinds + 16 k, then the
  // joints.
  double* inverseBinds = nullptr;
  std::int32_t* joints = nullptr;
};

/// A node hierarchy, glTF's nodes as a file lists them, with storage of its
/// own for every node's local and world transform: one call a frame forms
/// every pose, every world transform and the floats a renderer takes, with
/// the bits the one-matrix operations give, and a frame that lists the
/// nodes that moved recomputes only those and the nodes below them.
///
/// Every call takes and gives the file's own node indices; the scene keeps
/// the nodes in the file's own order where every parent comes before its
/// children, depth first otherwise, and maps the indices itself. Storage is
/// one block, made with the scene: 222 bytes a node (the world and the
/// local rows 0 to 2 as doubles, the maps and the bookkeeping of a
/// changed-node frame), plus 68. No call
/// allocates after getScene.
///
/// A node's world transform is kept as rows 0 to 2: row 3 of every world
/// is exactly +0 +0 +0 +1, since every local has that row and is finite
/// (poses and local matrices that are not are refused), so nothing is lost.
///
/// Threads: the const operations may run on any number of threads at once;
/// setLocalMatrices and setPoses write the scene and need the caller's
/// exclusion against every other access to it. Scenes share nothing.
/// \since 2.2.0
class Scene {
 public:
  /// New scene of count nodes, caller owns it (delete): parents[i] is node
  /// i's parent, or -1 for a root, in the file's own order (any order:
  /// parents need not come first). Siblings are kept in the order of their
  /// indices. Every node starts as a pose node (see setPoses) with the
  /// identity as its world. nullptr, nothing allocated, if parents is null
  /// while count is not 0, count is above 2^31 - 1 or its storage would not
  /// fit in the address space (above about 19 million nodes where size_t
  /// has 32 bits), a parent is neither -1 nor an index below count, or a
  /// node is its own ancestor (a cycle, itself as its parent included). count 0: an empty scene,
  /// whose every frame is empty. When memory runs out, std::bad_alloc reaches the caller and
  /// nothing is lost. \since 2.2.0
  static Scene* getScene(const std::int32_t* parents, std::size_t count);
  /// As getScene, from glTF's children lists: node i's children are
  /// children[childOffsets[i]] up to children[childOffsets[i + 1] - 1], in
  /// that order (childOffsets has count + 1 entries and does not decrease);
  /// a node listed as no one's child is a root. nullptr, nothing allocated,
  /// for getScene's reasons and also if childOffsets is null while count is
  /// not 0, childOffsets decreases, children is null while some node has a
  /// child, or a node is listed as a child more than once (of two nodes, or
  /// twice of one).
  /// \since 2.2.0
  static Scene* getSceneFromChildren(const std::size_t* childOffsets, const std::int32_t* children,
                                     std::size_t count);
  /// Releases the scene's storage.
  /// \since 2.2.0
  ~Scene();
  /// Not copyable: a scene is made once and owns one block.
  /// \since 2.2.0
  Scene(const Scene&) = delete;
  /// Not assignable, for the same reason.
  /// \since 2.2.0
  Scene& operator=(const Scene&) = delete;

  /// The number of nodes.
  /// \since 2.2.0
  std::size_t getCount() const;

  /// Gives count nodes a local matrix of their own, glTF's `matrix`: node
  /// nodes[k] gets entry (r, c) = columnMajor[16 k + c * 4 + r], widened to
  /// double exactly, and is a matrix node from then on: every later frame
  /// takes this local, reads none of its translation, rotation and scale,
  /// and keeps it until it is set again. Worlds are not recomputed here:
  /// the next frame does that (list the node in a changed-node frame). A
  /// node listed twice keeps the last of its matrices. Returns true. false,
  /// nothing written, if nodes or columnMajor is null, an index is outside
  /// 0..getCount() - 1, or a matrix has an entry that is NaN or infinite or
  /// a last row that is not +0 +0 +0 +1 bit for bit (-0 included): glTF
  /// requires a node's matrix to be a translation, rotation and scale, and
  /// the scene keeps rows 0 to 2 only. count 0: true, nothing read.
  /// \since 2.2.0
  bool setLocalMatrices(const std::int32_t* nodes, std::size_t count, const float* columnMajor);
  /// As above with doubles, taken bit for bit.
  /// \since 2.2.0
  bool setLocalMatrices(const std::int32_t* nodes, std::size_t count, const double* columnMajor);

  /// A whole frame. Every pose node i gets the local of Matrix::setPose(t,
  /// q, s) with t = translations[3 i .. 3 i + 2], q = rotations[4 i .. 4 i
  /// + 3] as (x, y, z, w) and s = scales[3 i .. 3 i + 2], each widened to
  /// double exactly; then every node, parents before children, the world
  /// world[parent] x local as Matrix::setProduct forms it (a root's world is
  /// its local), and, unless columnMajor is null, columnMajor[16 i .. 16 i
  /// + 15] the floats Matrix::copyColumnMajor gives for that world. The
  /// bits are those of the one-matrix operations on every processor path (a
  /// NaN's sign and payload aside, which operand order decides). Returns true. false, nothing
  /// written (no world, no float), if translations, rotations or scales is
  /// null while the scene has a pose node, or setPose would refuse a pose
  /// node's pose (a quaternion getRotation refuses, a NaN or infinite
  /// translation or scale, an entry beyond the double range): every pose is
  /// checked before the first write. The arrays are indexed by node and the
  /// caller's; a matrix node's entries in them are not read. columnMajor
  /// holds 16 getCount() floats and must not overlap the arrays. Allocates
  /// nothing. An empty scene: true, nothing read or written.
  /// \since 2.2.0
  bool setPoses(const float* translations, const float* rotations, const float* scales,
                float* columnMajor);
  /// As above with doubles, taken as setPose takes them.
  /// \since 2.2.0
  bool setPoses(const double* translations, const double* rotations, const double* scales,
                float* columnMajor);
  /// A frame in which only the changedCount nodes listed in changed moved:
  /// those nodes and every node below them get what the whole frame gives
  /// them (local, world and, unless columnMajor is null, floats), from the
  /// worlds above them as they stand; every other node's world and floats
  /// are left as they are. The bits are the whole frame's wherever the
  /// worlds above are the last frame's. A node listed twice, or below
  /// another listed node, is computed once; an empty list computes nothing.
  /// A node whose world no frame has computed yet has the identity as its
  /// world. Returns true. false, nothing written, if changed is null while
  /// changedCount is not 0, a listed index is outside 0..getCount() - 1,
  /// or, for the nodes to recompute, for the whole frame's reasons.
  /// Allocates nothing.
  /// \since 2.2.0
  bool setPoses(const float* translations, const float* rotations, const float* scales,
                const std::int32_t* changed, std::size_t changedCount, float* columnMajor);
  /// As above with doubles.
  /// \since 2.2.0
  bool setPoses(const double* translations, const double* rotations, const double* scales,
                const std::int32_t* changed, std::size_t changedCount, float* columnMajor);

  /// Writes node's world into out (row 3 +0 +0 +0 +1) and returns true.
  /// false, out unchanged, if out is null or node is not below getCount().
  /// \since 2.2.0
  bool copyWorld(std::size_t node, Matrix* out) const;
  /// New matrix holding node's world, caller owns it; nullptr, nothing
  /// allocated, if node is not below getCount().
  /// \since 2.2.0
  Matrix* getWorld(std::size_t node) const;
  /// Writes, for every joint k of skin in order, the floats
  /// Matrix::copyColumnMajor gives for world[joints[k]] x (inverse bind k)
  /// as Matrix::setProduct forms it, at columnMajor + 16 k: the bits of
  /// Matrix::setProducts, then the many-matrix copyColumnMajor. Returns
  /// true. false, nothing written, if skin or columnMajor is null (an empty
  /// skin needs no buffer) or a joint is not a node of this scene (an index
  /// not below getCount()). columnMajor holds 16 skin->getCount() floats.
  /// Allocates nothing.
  /// \since 2.2.0
  bool copyJointMatrices(const Skin* skin, float* columnMajor) const;

 private:
  friend struct detail::SceneAccess;
  friend struct detail::SceneFrames;
  Scene() = default;

  std::size_t nodeCount = 0;
  bool hasPoseNodes = false;
  bool hasMatrixNodes = false;
  unsigned char* storage = nullptr;
  // Into storage, every array in the scene's own order (the file's where
  // parents come first, depth first otherwise) but internalOf, which maps
  // a file index into it: rows 0 to 2 of each world and each matrix node's
  // local, 12 doubles a node; each node's parent (-1 for a root) and
  // children; the file index of each node and the reverse; the
  // changed-node frame's list, walk and marks; whether each node is a
  // matrix node.
  double* worlds = nullptr;
  double* locals = nullptr;
  std::int32_t* parents = nullptr;
  std::int32_t* fileOf = nullptr;
  std::int32_t* internalOf = nullptr;
  std::int32_t* childStart = nullptr;
  std::int32_t* children = nullptr;
  std::int32_t* listed = nullptr;
  std::int32_t* walk = nullptr;
  unsigned char* marks = nullptr;
  unsigned char* matrixNodes = nullptr;
};

}  // namespace xform

#endif  // TRANSFORM_SCENE_H
