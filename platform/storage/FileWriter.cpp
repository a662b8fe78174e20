/*
 * Runs submitted jobs on one thread and hands each outcome back through a state that the ticket
 * and the queue item share. mutex_ guards the queue and the flags, while each state has a mutex of
 * its own. In an Emscripten build Submit runs the job itself before it returns.
 */
#include "platform/storage/FileWriter.h"

namespace platform {

struct FileWriter::Ticket::State {
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
  std::exception_ptr error;
};

bool FileWriter::Ticket::done() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

void FileWriter::Ticket::Wait() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->ran.wait(lock, [&] { return state_->done; });
}

void FileWriter::Ticket::Take() {
  if (!state_) return;
  Wait();
  std::exception_ptr error = state_->error;
  // Emptied before the rethrow, so a second Take returns at once instead of throwing again.
  state_.reset();
  if (error) std::rethrow_exception(error);
}

FileWriter& FileWriter::Shared() {
  static FileWriter writer;
  return writer;
}

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

FileWriter::Ticket FileWriter::Submit(std::function<void()> job) {
  Ticket ticket;
  ticket.state_ = std::make_shared<Ticket::State>();
#ifdef __EMSCRIPTEN__
  // A page that is not cross-origin isolated has no threads: the job runs here, in order.
  try {
    job();
  } catch (...) {
    ticket.state_->error = std::current_exception();
  }
  ticket.state_->done = true;
  return ticket;
#endif
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), ticket.state_});
    // Started under the lock, so two first calls cannot both start a thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
  return ticket;
}

void FileWriter::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void FileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Stopping alone does not end the loop: jobs still queued at destruction run first.
    if (queue_.empty()) return; // stopping, with nothing left to write
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Released so that Submit can queue more meanwhile; busy_ keeps Drain waiting for the job that
    // has already left the queue.
    lock.unlock();
    std::exception_ptr error;
    try {
      item.job();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard done(item.state->mutex);
      item.state->done = true;
      item.state->error = error;
    }
    item.state->ran.notify_all();
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

} // namespace platform
