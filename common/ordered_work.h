// Numbered items worked on by several threads and finished one by one in their order.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// What RunInOrder does with each item.
template <typename Result>
struct OrderedWork {
  // The memory an item may hold while it is produced.
  std::function<uint64_t(std::size_t index)> bytesOf;
  // The memory a produced result holds until it is finished; when empty, bytesOf(index)
  // stays charged. A result is usually far smaller than its making (a compressed stream
  // against the file and the stream), so charging what it holds lets the workers go on
  // past a large item that is slow to make instead of idling behind it.
  std::function<uint64_t(const Result& result)> bytesHeld;
  // Runs on a worker, which passes its number (below the worker count) so that the item
  // can use that worker's own codec and buffers; alone when no other worker runs beside it.
  std::function<Result(std::size_t index, int worker, bool alone)> produce;
  // Runs on the calling thread, in index order; false stops the work.
  std::function<bool(std::size_t index, Result& result)> finish;
  // Runs on the calling thread for each result made but not finished because the work
  // stopped; may be empty.
  std::function<void(Result& result)> abandon;
  // Runs on the calling thread once, when the workers have stopped for an item that failed
  // beside them and before that item is produced again alone; may be empty. It lets go of
  // what the other workers keep (buffers, codec state), so that the item gets the memory
  // one thread would have.
  std::function<void()> goingAlone;
  // How far past the first unfinished item, in bytesOf, items are started out of turn: the
  // largest first, so that a large item neither starts last and holds up the end nor leaves
  // cores idle while the budget is filled by a few. 0 starts every item in index order.
  uint64_t lookahead = 0;
};

// Produces every item below count on `workers` threads and finishes each in index order.
// An item starts only while the bytes of the items started and not yet finished (bytesOf
// while produced, bytesHeld after) stay within byteBudget (an item larger than the budget
// runs alone), so memory does not grow with the count; the first unfinished item may start
// past it when nothing else fits, so that results held ahead of it never stop the work. With
// one worker every step runs on the calling thread, in index order. When an item's production
// throws, the workers stop, every result not finished is let go of, goingAlone runs, and that
// item and the rest are produced on the calling thread, where an exception that recurs reaches
// the caller as it would on one thread.
template <typename Result>
void RunInOrder(std::size_t count, int workers, uint64_t byteBudget, const OrderedWork<Result>& work) {
  // From item `first` on, one at a time with the first worker's resources.
  auto onThisThread = [&](std::size_t first) {
    for (std::size_t i = first; i < count; ++i) {
      Result result = work.produce(i, 0, true);
      if (!work.finish(i, result)) return;
    }
  };
  if (workers <= 1) return onThisThread(0);

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    uint64_t bytes = 0;  // charged to the budget until the item is finished
    bool started = false, done = false;
  };
  std::mutex mutex;
  std::condition_variable started, produced;
  std::vector<Slot> slots(count);
  // The items that may start: those from the first unfinished one up to the horizon, whose
  // bytesOf add up to windowBytes. The ones not started wait in a heap, largest on top.
  std::size_t firstUnfinished = 0, horizon = 0, waitingCount = 0;
  uint64_t windowBytes = 0;
  std::vector<std::size_t> waiting;
  const auto later = [&](std::size_t a, std::size_t b) {
    const uint64_t aBytes = work.bytesOf(a), bBytes = work.bytesOf(b);
    return aBytes != bBytes ? aBytes < bBytes : a > b;
  };
  // Keeps the heap's top an item not started, as the first unfinished one may start out of turn.
  auto dropStarted = [&] {
    while (!waiting.empty() && slots[waiting.front()].started) {
      std::pop_heap(waiting.begin(), waiting.end(), later);
      waiting.pop_back();
    }
  };
  auto admit = [&] {
    while (horizon < count && (waitingCount == 0 || windowBytes + work.bytesOf(horizon) <= work.lookahead)) {
      windowBytes += work.bytesOf(horizon);
      waiting.push_back(horizon++);
      std::push_heap(waiting.begin(), waiting.end(), later);
      ++waitingCount;
    }
    dropStarted();
  };
  admit();
  uint64_t bytesInFlight = 0;
  bool stopped = false;
  // The item the calling thread waits for: only its producer wakes the thread.
  constexpr std::size_t kNothingAwaited = SIZE_MAX;
  std::size_t awaited = kNothingAwaited;

  auto fits = [&](std::size_t index) {
    return bytesInFlight == 0 || bytesInFlight + work.bytesOf(index) <= byteBudget;
  };
  auto firstIsWaiting = [&] { return firstUnfinished < horizon && !slots[firstUnfinished].started; };
  auto canStart = [&] { return stopped || waitingCount == 0 || fits(waiting.front()) || firstIsWaiting(); };
  auto worker = [&](int number) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      started.wait(lock, canStart);
      if (stopped || waitingCount == 0) return;
      const std::size_t index = fits(waiting.front()) ? waiting.front() : firstUnfinished;
      slots[index].started = true;
      --waitingCount;
      admit();
      const uint64_t estimate = work.bytesOf(index);
      bytesInFlight += estimate;
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr failure;
      uint64_t held = estimate;
      try {
        result.emplace(work.produce(index, number, false));
        if (work.bytesHeld) held = work.bytesHeld(*result);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      Slot& slot = slots[index];
      slot.result = std::move(result);
      slot.failure = failure;
      slot.bytes = held;
      slot.done = true;
      bytesInFlight = bytesInFlight - estimate + held;
      if (index == awaited) produced.notify_one();
      if (held < estimate) started.notify_all();
    }
  };

  std::vector<std::thread> threads;
  // Stops and joins the workers however the loop below ends.
  struct Joiner {
    std::function<void()> stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop();
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{[&] {
             std::lock_guard<std::mutex> lock(mutex);
             stopped = true;
             started.notify_all();
           },
           threads};
  // A system that can't start a thread (a memory limit, say) gets the work done by fewer.
  try {
    for (int number = 0; number < workers; ++number) threads.emplace_back(worker, number);
  } catch (const std::system_error&) {
  }
  if (threads.empty()) return onThisThread(0);

  // Every run of items produced while the calling thread was busy is taken under one hold of
  // the lock, and charged off the budget under one more, rather than two holds per item.
  std::vector<Result> taken;
  std::size_t index = 0;
  bool retryAlone = false, goOn = true;
  while (goOn && index < count) {
    std::unique_lock<std::mutex> lock(mutex);
    awaited = index;
    produced.wait(lock, [&] { return slots[index].done; });
    awaited = kNothingAwaited;
    uint64_t bytes = 0;
    for (std::size_t i = index; i < count && slots[i].done && !slots[i].failure; ++i) {
      taken.push_back(std::move(*slots[i].result));
      slots[i].result.reset();
      bytes += slots[i].bytes;
    }
    if (taken.empty()) {
      retryAlone = true;
      break;
    }
    lock.unlock();
    std::size_t finished = 0;
    for (; goOn && finished < taken.size(); ++finished) goOn = work.finish(index + finished, taken[finished]);
    if (work.abandon)
      for (std::size_t i = finished; i < taken.size(); ++i) work.abandon(taken[i]);
    lock.lock();
    for (std::size_t i = index; i < index + finished; ++i) windowBytes -= work.bytesOf(i);
    index += finished;
    firstUnfinished = index;
    taken.clear();
    bytesInFlight -= bytes;
    admit();
    started.notify_all();
  }
  joiner.stop();
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  if (work.abandon)
    for (Slot& slot : slots)
      if (slot.result) work.abandon(*slot.result);
  if (!retryAlone) return;
  // A worker that failed (out of memory, most likely, as every worker holds its own) leaves
  // its item and the rest to the calling thread alone, which fails only where one thread would.
  std::vector<Slot>().swap(slots);
  if (work.goingAlone) work.goingAlone();
  onThisThread(index);
}

// Memory short beside other workers is not yet a failure: the item is made again alone,
// where it gets what one thread would. Alone, the caller reports the shortage.
inline void OutOfMemoryUnlessAlone(bool alone) {
  if (!alone) throw std::bad_alloc();
}

// Lets go of every worker's own state but the first one's, the only one working alone uses.
template <typename Worker>
void KeepOnlyTheFirstWorker(std::deque<Worker>& workers) {
  while (workers.size() > 1) workers.pop_back();
}

// Each worker keeps an archive stream and codec state, so a count far beyond any machine's
// cores would only spend memory and file handles.
constexpr int kMostWorkers = 64;

// The worker count "-j" asks for: 0 (or less) means one per core; at most kMostWorkers.
int WorkerCount(int asked);
