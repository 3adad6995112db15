#pragma once
// Links and hashes an instance's transition records in the order they were
// appended: each record takes the hash of the one before it, then gets its
// own. The engine's decisions never depend on a hash, so on a long run this
// is done on a second thread while the engine goes on, and the observer sees
// the records there a batch at a time as soon as they are complete.

#include <atomic>
#include <cstddef>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane_contracts/transition.hpp"
#include "corvane_engine/engine.hpp"
#include "tessil_error/core_error.hpp"

namespace corvane_engine {

class ChainHasher {
 public:
  // `records` must not grow past its capacity except after settle(). With
  // `threaded` false, or when no thread can be had, every record is done as
  // it is appended.
  ChainHasher(std::vector<corvane_contracts::TransitionRecord>& records,
              const RecordObserver& observer, bool threaded);
  ChainHasher(const ChainHasher&) = delete;
  ChainHasher& operator=(const ChainHasher&) = delete;
  // Stops the thread; records not yet done are left as they are.
  ~ChainHasher();

  // Where a policy client may write the canonical input of the decision that
  // the next record appended will carry, leaving its input hash to the chain
  // hasher; none when every record is done as it is appended. Waits while
  // the thread is too far behind for the room to be free.
  std::string* input_room();
  // records.back() was just appended, with neither its link nor its hash.
  // When the room input_room() gave is not empty, the record's decision is
  // waiting for the hash of what it holds.
  void appended();
  // Waits until every record appended so far is done, so that the list may
  // move.
  void settle();
  // Waits for every record and stops the thread: the first encoding error, if
  // a record could not be hashed (the records after it are left undone).
  // What the thread threw (std::bad_alloc) is thrown again here.
  [[nodiscard]] std::expected<void, tessil_error::CoreError> finish();

 private:
  // The thread is told of new records this many at a time: waking it for
  // each one would cost more than the hash.
  static constexpr std::size_t kBatch = 64;
  // Set in published_ once no record will follow.
  static constexpr std::size_t kClosed = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
  // Rooms for unhashed inputs, used in turn: record p's is p % kRooms. The
  // engine may run this far ahead of the thread before it waits.
  static constexpr std::size_t kRooms = 1024;

  void publish(bool closing);
  void work();
  // Sets the input hashes of the decisions of records [from, until) that wait
  // for one, all side by side.
  void hash_inputs(std::size_t from, std::size_t until);
  // Links and hashes records_[position].
  bool seal(std::size_t position);

  std::vector<corvane_contracts::TransitionRecord>& records_;
  const RecordObserver& observer_;
  // Where the thread finds the records. The engine's thread sets it only
  // while the thread has nothing to do, and tells it with the next publish.
  corvane_contracts::TransitionRecord* base_;
  bool grown_ = false;        // the list may have moved since base_ was taken
  std::size_t appended_ = 0;  // the engine's count; only its thread reads it
  std::atomic<std::size_t> published_{0};  // with kClosed once no record follows
  std::atomic<std::size_t> sealed_{0};     // kClosed once a record failed
  // The first record that could not be hashed; read once the thread is
  // joined.
  std::optional<tessil_error::CoreError> error_;
  std::exception_ptr failure_;  // what the thread threw; read once it is joined
  std::string scratch_;
  std::vector<std::string> rooms_;  // kRooms of them when there is a thread
  bool room_given_ = false;         // for the record to be appended next
  // Whether the record given a room is waiting for that room's hash: set by
  // the engine before it publishes the record.
  std::vector<char> pending_;
  std::vector<std::string_view> views_;         // the thread's, reused
  std::vector<tessil_crypto::ContentHash> hashes_;  // the thread's, reused
  std::thread thread_;
};

}  // namespace corvane_engine
