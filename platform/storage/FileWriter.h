#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// The one thread that does the frame's file writes and their flushes, so a slow disk never stalls
// a frame. The frame encodes what to write and hands over a job; jobs run one at a time in the
// order handed over, so a later write of a file never lands before an earlier one. Each job gives
// back a ticket: ready once the job has run, carrying what it threw, so that the error reaches
// the code that reports it, on its own thread.
class FileWriter {
public:
  class Ticket {
  public:
    Ticket() = default;
    bool valid() const { return state_ != nullptr; }
    // The job has run (or there is none).
    bool done() const;
    // Waits for the job, then rethrows what it threw. Consumes the ticket.
    void Take();
    // Waits for the job without looking at its outcome.
    void Wait() const;

  private:
    friend class FileWriter;
    struct State;
    std::shared_ptr<State> state_;
  };

  // The process's writer; its thread starts with the first job.
  static FileWriter& Shared();

  FileWriter() = default;
  ~FileWriter(); // runs what is queued, then ends the thread
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  Ticket Submit(std::function<void()> job);
  // Waits until every job handed over so far has run.
  void Drain();

private:
  struct Item {
    std::function<void()> job;
    std::shared_ptr<Ticket::State> state;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace platform
