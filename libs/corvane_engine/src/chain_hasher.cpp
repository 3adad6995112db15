#include "chain_hasher.hpp"

#include <system_error>
#include <utility>

namespace corvane_engine {

ChainHasher::ChainHasher(std::vector<corvane_contracts::TransitionRecord>& records,
                         const RecordObserver& observer, bool threaded)
    : records_(records), observer_(observer), base_(records.data()) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: every record is done as it is appended.
  }
}

ChainHasher::~ChainHasher() {
  if (!thread_.joinable()) return;
  publish(true);
  thread_.join();
}

void ChainHasher::appended() {
  ++appended_;
  if (!thread_.joinable()) {
    base_ = records_.data();
    if (!error_ && seal(appended_ - 1) && observer_) observer_({base_ + appended_ - 1, 1});
    return;
  }
  if (appended_ - published_.load(std::memory_order_relaxed) >= kBatch) publish(false);
}

void ChainHasher::settle() {
  if (thread_.joinable()) {
    publish(false);
    for (std::size_t sealed = sealed_.load(std::memory_order_acquire);
         sealed != appended_ && sealed != kClosed;
         sealed = sealed_.load(std::memory_order_acquire)) {
      sealed_.wait(sealed, std::memory_order_acquire);
    }
  }
  // The list may move now; the thread reads its new place once told of more.
  grown_ = true;
}

std::expected<void, tessil_error::CoreError> ChainHasher::finish() {
  if (thread_.joinable()) {
    publish(true);
    thread_.join();
  }
  if (error_) return std::unexpected(std::move(*error_));
  return {};
}

void ChainHasher::publish(bool closing) {
  if (grown_) {
    base_ = records_.data();
    grown_ = false;
  }
  published_.store(appended_ | (closing ? kClosed : 0), std::memory_order_release);
  published_.notify_one();
}

void ChainHasher::work() {
  std::size_t done = 0;
  for (;;) {
    std::size_t published = published_.load(std::memory_order_acquire);
    while ((published & ~kClosed) == done) {
      if (published & kClosed) return;
      published_.wait(published, std::memory_order_acquire);
      published = published_.load(std::memory_order_acquire);
    }
    const std::size_t from = done;
    for (const std::size_t until = published & ~kClosed; done < until; ++done) {
      if (!seal(done)) {
        sealed_.store(kClosed, std::memory_order_release);
        sealed_.notify_one();
        return;
      }
    }
    if (observer_) observer_({base_ + from, done - from});
    sealed_.store(done, std::memory_order_release);
    sealed_.notify_one();
  }
}

bool ChainHasher::seal(std::size_t position) {
  corvane_contracts::TransitionRecord& record = base_[position];
  if (position > 0) record.previous_hash = base_[position - 1].hash;
  if (auto sealed = corvane_contracts::seal_transition_record(record, scratch_); !sealed) {
    error_ = std::move(sealed).error();
    return false;
  }
  return true;
}

}  // namespace corvane_engine
