#include "chain_hasher.hpp"

#include <exception>
#include <system_error>
#include <utility>

namespace corvane_engine {

ChainHasher::ChainHasher(std::vector<corvane_contracts::TransitionRecord>& records,
                         const RecordObserver& observer, bool threaded)
    : records_(records), observer_(observer), base_(records.data()) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] {
      try {
        work();
      } catch (...) {
        // Out of memory, most likely: it belongs to the engine's thread, which
        // reports it like any other.
        failure_ = std::current_exception();
        sealed_.store(kClosed, std::memory_order_release);
        sealed_.notify_one();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: every record is done as it is appended.
    return;
  }
  rooms_.resize(kRooms);
  pending_.resize(kRooms, 0);
}

ChainHasher::~ChainHasher() {
  if (!thread_.joinable()) return;
  publish(true);
  thread_.join();
}

std::string* ChainHasher::input_room() {
  if (!thread_.joinable()) return nullptr;
  // The room was last used by record appended_ - kRooms, which the thread
  // must be done with.
  if (appended_ >= kRooms) {
    const std::size_t needed = appended_ - kRooms + 1;
    for (std::size_t sealed = sealed_.load(std::memory_order_acquire);
         sealed < needed;  // kClosed, after a failure, is past any count
         sealed = sealed_.load(std::memory_order_acquire)) {
      publish(false);
      sealed_.wait(sealed, std::memory_order_acquire);
    }
  }
  room_given_ = true;
  std::string& room = rooms_[appended_ % kRooms];
  room.clear();  // of the input of the record that had it before
  return &room;
}

void ChainHasher::appended() {
  if (thread_.joinable()) {
    // A room not handed out for this record still holds the input of the
    // record that had it before.
    const std::size_t room = appended_ % kRooms;
    pending_[room] = room_given_ && !rooms_[room].empty();
    room_given_ = false;
  }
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
  if (failure_) std::rethrow_exception(failure_);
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
    const std::size_t until = published & ~kClosed;
    hash_inputs(from, until);
    for (; done < until; ++done) {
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

void ChainHasher::hash_inputs(std::size_t from, std::size_t until) {
  const auto waits = [this](std::size_t position) {
    return pending_[position % kRooms] && base_[position].policy_decision;
  };
  views_.clear();
  for (std::size_t position = from; position < until; ++position) {
    if (waits(position)) views_.emplace_back(rooms_[position % kRooms]);
  }
  if (views_.empty()) return;
  tessil_crypto::blake3_hash_each(views_, hashes_);
  auto hash = hashes_.begin();
  for (std::size_t position = from; position < until; ++position) {
    if (waits(position)) base_[position].policy_decision->input_hash = *hash++;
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
