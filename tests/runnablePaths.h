#ifndef TRANSFORM_TESTS_RUNNABLE_PATHS_H
#define TRANSFORM_TESTS_RUNNABLE_PATHS_H

// Kept apart from testSupport.h, which needs GoogleTest, so that the digest
// program runs the same list of paths as the tests.

#include <vector>

#include "transform/processorPaths.h"

namespace testing_support {

// Every path this build and this processor can run, narrowest first, plain
// always among them: the one list that every test comparing paths runs.
inline std::vector<xform::detail::Path> runnablePaths() {
  std::vector<xform::detail::Path> paths;
  for (const xform::detail::Path path : xform::detail::kPaths) {
    if (xform::detail::canRun(path)) {
      paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace testing_support

#endif  // TRANSFORM_TESTS_RUNNABLE_PATHS_H
