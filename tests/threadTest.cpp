// Several threads read the same matrices while each works on its own stack
// and its own target matrix, as a renderer's workers do; every result must
// equal, bit for bit, the one the same calls give on one thread afterwards.
// Under ThreadSanitizer (CI) any unsynchronised shared write in the library
// is reported, the run-time choice of processor path included: that choice is
// made for the first time inside the threads, all released at once, since
// nothing in this executable calls the library before they start.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testSupport.h"
#include "transform/matrix.h"
#include "transform/scene.h"
#include "transform/stackMatrix.h"

using namespace testing_support;

namespace {

constexpr int kThreads = 4;
constexpr int kFrames = 50;
// More than one wide block of points and a remainder.
constexpr std::size_t kPoints = 37;

// Lets a fixed number of threads through together once all have arrived
// (std::latch is C++20).
class Latch {
 public:
  explicit Latch(int count) : waiting(count) {}

  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    if (--waiting == 0) {
      released.notify_all();
      return;
    }
    released.wait(lock, [this] { return waiting == 0; });
  }

 private:
  std::mutex mutex;
  std::condition_variable released;
  int waiting;
};

// The matrices every thread reads: a model pose and a camera (projection x
// view). Only const operations touch them, and pushes onto per-thread stacks.
struct Scene {
  MatrixPtr model;
  MatrixPtr camera;
};

void buildScene(Scene& scene) {
  MatrixPtr move(Matrix::getTranslation(1.5, -0.25, -6.0));
  MatrixPtr turn(Matrix::getRotation(0.7, 1.0, 2.0, -0.5));
  MatrixPtr grow(Matrix::getScale(1.25, 0.8, 2.0, 0, 0, 0));
  MatrixPtr moveTurn(move->multiplyMatrix(turn.get()));
  scene.model.reset(moveTurn->multiplyMatrix(grow.get()));
  MatrixPtr projection(Matrix::getPerspective(1.1, 16.0 / 9.0, 0.1, 100.0));
  MatrixPtr view(Matrix::getLookAt(3.0, 2.0, 5.0, 0.0, 0.0, -6.0, 0.0, 1.0, 0.0));
  scene.camera.reset(projection->multiplyMatrix(view.get()));
}

// What one thread owns: its stack, the matrices it writes every frame, its
// points, and the trace of every result it got, in order.
struct Worker {
  explicit Worker(int workerIndex)
      : index(workerIndex),
        target(std::make_unique<Matrix>()),
        inPlace(std::make_unique<Matrix>()) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = static_cast<double>(index + 1) * 0.125 + static_cast<double>(i) * 0.37 -
                  (i % 4 == 3 ? 0.0 : 3.0);
    }
  }

  int index;
  stackMatrix stack;
  MatrixPtr target;
  MatrixPtr inPlace;
  MatrixPtr firstView;
  MatrixPtr firstTurn;
  std::vector<double> points = std::vector<double>(4 * kPoints);
  std::vector<double> results = std::vector<double>(4 * kPoints);
  std::vector<double> trace;
};

void record(Worker& w, bool ok) { w.trace.push_back(ok ? 1.0 : 0.0); }

void record(Worker& w, const Matrix* m) {
  record(w, m != nullptr);
  if (m != nullptr) {
    double values[16];
    m->copyColumnMajor(values);
    w.trace.insert(w.trace.end(), values, values + 16);
  }
}

template <std::size_t n>
void record(Worker& w, const double (&values)[n]) {
  w.trace.insert(w.trace.end(), values, values + n);
}

// A thread's first calls, made while the others make theirs, in two rounds
// that all threads start together, neither touching the scene: every call
// reaches the run-time choice of processor path (getLookAt, multiplyMatrix,
// getInverse, concatenate, multiplyPoints). Two rounds give ThreadSanitizer
// two looks at the threads' first uses of that choice side by side: it keeps
// only a few accesses to each 8 bytes of memory, so one look can miss a race
// whose write was pushed out by accesses to a neighbouring variable.
void firstRound(Worker& w) {
  const double t = 0.3 * w.index;
  w.firstView.reset(Matrix::getLookAt(t, 1.0, 4.0, 0.0, t, 0.0, 0.0, 1.0, 0.0));
  record(w, w.firstView.get());
  w.firstTurn.reset(Matrix::getRotationY(t + 0.1));
  MatrixPtr product(w.firstView->multiplyMatrix(w.firstTurn.get()));
  MatrixPtr inverse(product->getInverse());
  record(w, inverse.get());
}

void secondRound(Worker& w) {
  w.stack.push(w.firstView.get());
  w.stack.push(w.firstTurn.get());
  MatrixPtr product(stackMatrix::concatenate(&w.stack));
  record(w, product.get());
  product->multiplyPoints(w.points.data(), w.results.data(), kPoints);
  w.trace.insert(w.trace.end(), w.results.begin(), w.results.end());
}

// ---------------------------------------------------------------------------
// One frame of one thread: const operations on the shared scene, the thread's
// own stack, and writes into the thread's own target matrices (the in-place
// forms and setPosition). A new operation belongs here too.
// ---------------------------------------------------------------------------
void frame(const Scene& scene, Worker& w, int number) {
  const double t = 0.37 * w.index + 0.011 * number;

  // The shared model on a per-thread stack, under this thread's transforms.
  MatrixPtr move(Matrix::getTranslation(t, -0.5 * t, 0.25));
  MatrixPtr turn(Matrix::getRotation(t, 0.3, 1.0, -0.2));
  w.stack.push(move.get());
  w.stack.push(turn.get());
  w.stack.push(scene.model.get());
  MatrixPtr world(stackMatrix::getProduct(&w.stack));
  record(w, world.get());
  record(w, stackMatrix::getProduct(&w.stack, w.inPlace.get()));
  record(w, w.inPlace.get());
  MatrixPtr all(stackMatrix::concatenate(&w.stack));
  record(w, all.get());

  // Products with the shared matrices on either side.
  MatrixPtr clip(scene.camera->multiplyMatrix(world.get()));
  record(w, clip.get());
  MatrixPtr modelTurn(turn->multiplyMatrix(scene.model.get()));
  record(w, modelTurn.get());
  MatrixPtr modelSquared(scene.model->multiplyMatrix(scene.model.get()));
  record(w, modelSquared.get());

  MatrixPtr modelInverse(scene.model->getInverse());
  record(w, modelInverse.get());
  MatrixPtr cameraInverse(scene.camera->getInverse());
  record(w, cameraInverse.get());
  MatrixPtr view(Matrix::getLookAt(t, 2.0, 5.0 - t, 0.0, 0.0, -6.0, 0.0, 1.0, 0.0));
  record(w, view.get());

  scene.camera->multiplyPoints(w.points.data(), w.results.data(), kPoints);
  w.trace.insert(w.trace.end(), w.results.begin(), w.results.end());

  double columns[16];
  scene.camera->copyColumnMajor(columns);
  record(w, columns);
  float narrow[16];
  scene.camera->copyColumnMajor(narrow);
  w.trace.insert(w.trace.end(), narrow, narrow + 16);

  const double point[3] = {t, 0.5, -6.0 - t};
  double projected[3] = {0, 0, 0};
  record(w, scene.camera->projectPoint(point, projected));
  record(w, projected);
  double planes[6][4] = {};
  record(w, scene.camera->getFrustumPlanes(planes, Matrix::ClipDepth::minusOneToOne));
  for (const auto& plane : planes) {
    record(w, plane);
  }
  double translation[3] = {0, 0, 0};
  double radians = 0;
  double axis[3] = {0, 0, 0};
  double scale[3] = {0, 0, 0};
  record(w, scene.model->decompose(translation, radians, axis, scale));
  record(w, translation);
  w.trace.push_back(radians);
  record(w, axis);
  record(w, scale);

  // The in-place forms, each writing the thread's own target from the shared
  // matrices and reading it back.
  record(w, w.inPlace->setProduct(scene.camera.get(), scene.model.get()));
  record(w, w.inPlace.get());
  record(w, w.inPlace->setNormalMatrix(scene.model.get()));
  record(w, w.inPlace.get());
  const double poseTranslation[3] = {t, 1.0, -t};
  const double poseAxis[3] = {0.2, 1.0, t};
  const double poseScale[3] = {1.0 + t, 0.5, 2.0};
  record(w, w.inPlace->setPose(poseTranslation, t, poseAxis, poseScale));
  record(w, w.inPlace.get());
  record(w, w.inPlace->setInterpolated(scene.model.get(), modelTurn.get(), 0.1 * t));
  record(w, w.inPlace.get());
  record(w, w.inPlace->setProduct(w.inPlace.get(), scene.model.get()));
  record(w, w.inPlace.get());

  // The thread's own target, rewritten entry by entry, then read.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      w.target->setPosition(r, c, clip->getPosition(r, c) + view->getPosition(r, c));
    }
  }
  MatrixPtr targetInverse(w.target->getInverse());
  record(w, targetInverse.get());
  MatrixPtr targetProduct(w.target->multiplyMatrix(scene.model.get()));
  record(w, targetProduct.get());
}

// Empty when the traces agree bit for bit, else where they first part.
std::string firstDifference(const std::vector<double>& threaded, const std::vector<double>& alone) {
  std::ostringstream out;
  if (threaded.size() != alone.size()) {
    out << threaded.size() << " values on the threads, " << alone.size() << " on one thread";
    return out.str();
  }
  for (std::size_t i = 0; i < threaded.size(); ++i) {
    if (!sameBits(threaded[i], alone[i])) {
      out << "value " << i << " is " << threaded[i] << " on the threads, " << alone[i]
          << " on one thread";
      return out.str();
    }
  }
  return out.str();
}

// The only test here, so that its threads make the first library calls of
// the process whether it runs alone (as CTest runs it) or not.
TEST(Threads, SharedReadsAndOwnStacksGiveTheSingleThreadedBits) {
  Scene scene;
  Latch start(kThreads);
  Latch firstRoundDone(kThreads);
  Latch sceneBuilt(kThreads);
  std::vector<std::vector<double>> traces(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      start.arriveAndWait();
      Worker w(index);
      if (index == 0) {
        buildScene(scene);
      }
      firstRound(w);
      firstRoundDone.arriveAndWait();
      secondRound(w);
      sceneBuilt.arriveAndWait();
      for (int number = 0; number < kFrames; ++number) {
        frame(scene, w, number);
      }
      traces[static_cast<std::size_t>(index)] = std::move(w.trace);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  Scene alone;
  buildScene(alone);
  EXPECT_TRUE(sameEntries(*scene.model, *alone.model));
  EXPECT_TRUE(sameEntries(*scene.camera, *alone.camera));
  for (int index = 0; index < kThreads; ++index) {
    Worker w(index);
    firstRound(w);
    secondRound(w);
    for (int number = 0; number < kFrames; ++number) {
      frame(alone, w, number);
    }
    EXPECT_EQ(firstDifference(traces[static_cast<std::size_t>(index)], w.trace), "")
        << "thread " << index;
  }
}

// Declared after the test above, so that it stays the first to run. One
// scene read by every thread at once (worlds and joint matrices) while each
// thread frames a scene of its own: every thread's floats are the ones the
// same calls give on one thread.
TEST(Threads, ScenesReadTogetherAndFramedApartGiveTheSingleThreadedBits) {
  constexpr std::size_t kNodes = 300;
  std::vector<std::int32_t> parents;
  std::vector<float> t;
  std::vector<float> q;
  std::vector<float> s;
  for (std::size_t i = 0; i < kNodes; ++i) {
    parents.push_back(i == 0 ? -1 : static_cast<std::int32_t>((i * 7) % i));
    const auto x = static_cast<float>(i);
    t.insert(t.end(), {0.25F * x, 1.0F, -x});
    q.insert(q.end(), {0.0F, 0.6F, 0.0F, 0.8F});
    s.insert(s.end(), {1.0F, 0.5F + 0.001F * x, 1.0F});
  }
  const std::int32_t joints[3] = {0, 150, 299};
  const float inverseBind[48] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1,
                                 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::unique_ptr<Skin> skin(Skin::getSkin(joints, 3, inverseBind));
  const std::unique_ptr<xform::Scene> shared(xform::Scene::getScene(parents.data(), kNodes));
  ASSERT_TRUE(shared->setPoses(t.data(), q.data(), s.data(), nullptr));
  // What each thread must see: the joint floats and a frame's floats.
  std::vector<float> jointsAlone(48);
  ASSERT_TRUE(shared->copyJointMatrices(skin.get(), jointsAlone.data()));
  std::vector<float> frameAlone(16 * kNodes);
  ASSERT_TRUE(shared->setPoses(t.data(), q.data(), s.data(), frameAlone.data()));

  std::vector<std::vector<float>> jointFloats(kThreads, std::vector<float>(48));
  std::vector<std::vector<float>> frames(kThreads, std::vector<float>(16 * kNodes));
  // Not vector<bool>, whose elements share bytes between threads.
  std::vector<char> worldsAgree(kThreads, 0);
  Latch start(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      const auto k = static_cast<std::size_t>(index);
      const std::unique_ptr<xform::Scene> own(xform::Scene::getScene(parents.data(), kNodes));
      start.arriveAndWait();
      bool agree = shared->copyJointMatrices(skin.get(), jointFloats[k].data());
      Matrix world;
      for (std::size_t node = 0; node < kNodes; ++node) {
        const std::unique_ptr<Matrix> made(shared->getWorld(node));
        agree = agree && shared->copyWorld(node, &world) && sameEntries(world, *made);
      }
      worldsAgree[k] =
          static_cast<char>(agree && own->setPoses(t.data(), q.data(), s.data(), frames[k].data()));
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int index = 0; index < kThreads; ++index) {
    const auto k = static_cast<std::size_t>(index);
    EXPECT_NE(worldsAgree[k], 0) << "thread " << index;
    EXPECT_EQ(jointFloats[k], jointsAlone) << "thread " << index;
    EXPECT_EQ(frames[k], frameAlone) << "thread " << index;
  }
}

}  // namespace
