#ifndef TRANSFORM_STACK_MATRIX_H
#define TRANSFORM_STACK_MATRIX_H

#include "transform/matrix.h"

namespace xform {

/// One entry of a stack: a matrix the stack does not own, and the node below
/// (null in the bottom node).
struct stackNode {
  /// The pointer pushed, nullptr included; the stack never releases it.
  Matrix* item;
  /// The node below this one, the stack's own; null in the bottom node.
  stackNode* below;
};

/// A last-in, first-out stack of matrix pointers over a permanent bottom
/// identity. The stack owns its nodes only: it never copies or releases a
/// pushed matrix. concatenate turns the pushed chain into one transform.
///
/// Threads: a stack belongs to one thread at a time; using it from another
/// needs the caller's exclusion. Stacks on different threads may hold the
/// same matrices, which their products only read (see Matrix).
class stackMatrix {
 public:
  /// An empty stack (height 0) over a new bottom identity.
  stackMatrix();
  /// Releases every node without recursion, however tall the stack, and no
  /// pushed matrix. The bottom identity is released too unless an
  /// underflowing pull has handed it out; then it stays valid and passes to
  /// its holder.
  ~stackMatrix();
  /// Not copyable or assignable: a copy sharing the nodes would release them
  /// twice.
  stackMatrix(const stackMatrix&) = delete;
  /// Not assignable, for the same reason.
  stackMatrix& operator=(const stackMatrix&) = delete;

  /// The number of entries pushed and not yet pulled, null entries included.
  int getHeight() const;
  /// Puts m on top; the caller keeps m alive while it is on the stack.
  /// nullptr is kept as an entry like any other (the height grows, pull
  /// hands it back), so a failed builder's result keeps pushes and pulls
  /// paired, and concatenate and getProduct give nullptr while it is there.
  /// A stack already holding 2,147,483,647 entries: nothing changes. On
  /// bad_alloc the stack is as it was.
  void push(Matrix* m);
  /// Removes and returns the top entry (the pointer pushed, nullptr
  /// included). At height 0:
  /// writes a line end and "Warning: Underflow" to std::cout, without a line
  /// end or a flush after it, and returns the bottom identity, the same
  /// object every time, valid after the stack is gone. While the stack lives,
  /// the bottom identity is the stack's; only after the stack is destroyed
  /// does a handed-out identity become the caller's to delete. Deleting it
  /// sooner leaves the stack holding a freed pointer, which the next
  /// underflow returns. Check getHeight() before pull to never take it out.
  Matrix* pull();
  /// New matrix M1 x M2 x ... x Mn for M1 pushed first and Mn last (so with
  /// column vectors the last pushed acts first); caller owns it. Empties the
  /// stack without releasing the pulled matrices and never underflows; the
  /// bottom identity takes no part. A null entry on the stack: returns
  /// nullptr, allocates nothing, and still empties the stack. stack nullptr:
  /// returns a new identity. On bad_alloc the stack is as it was.
  static Matrix* concatenate(stackMatrix* stack);
  /// New matrix equal bit for bit to what concatenate would return now,
  /// caller owns it; the stack is left exactly as it was, so a walk can push
  /// a node's transform, read the product here and pull on the way back.
  /// Never writes the underflow warning. A null entry on the stack: nullptr,
  /// nothing allocated. stack nullptr: a new identity.
  static Matrix* getProduct(const stackMatrix* stack);
  /// Writes what getProduct(stack) would return into result and returns
  /// true, the same bits; the stack is left exactly as it was. stack
  /// nullptr: writes the identity. result may be a matrix on the stack: the
  /// product is formed from its entries as they were, then written. A null
  /// entry on the stack, or result nullptr: false, result unchanged.
  /// Allocates nothing.
  static bool getProduct(const stackMatrix* stack, Matrix* result);

 private:
  int level;
  // How many entries are null, so that the products can refuse them without
  // a test per matrix in their loop.
  int nullEntries;
  stackNode* top;
  // Nodes given up by pull and concatenate, kept for reuse by push and
  // released on destruction.
  stackNode* spare;
  bool bottomHandedOut;
};

}  // namespace xform

#endif  // TRANSFORM_STACK_MATRIX_H
