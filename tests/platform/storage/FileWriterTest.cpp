/*
 * Runs jobs through a real writer and looks at what they leave behind: their order, their errors
 * and what happens at the writer's end. Jobs write to plain locals of the test, so these are read
 * after Drain, Take or the writer's end, once the job is known to be over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/storage/FileWriter.h"

using platform::FileWriter;

namespace {

TEST(FileWriterTest, JobsRunOneAtATimeInTheOrderHandedOver) {
  FileWriter writer;
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  std::vector<FileWriter::Ticket> tickets;
  for (int i = 0; i < 200; ++i)
    tickets.push_back(writer.Submit([&, i] {
      // fetch_add gives the count before adding, so anything but 0 means another job is still
      // inside.
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    }));
  writer.Drain();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_FALSE(overlapped);
  for (auto& t : tickets) EXPECT_TRUE(t.done());
}

TEST(FileWriterTest, WhatAJobThrowsReachesItsTicketOnlyAndLaterJobsStillRun) {
  FileWriter writer;
  FileWriter::Ticket failing = writer.Submit([] { throw std::runtime_error("disk full"); });
  bool laterRan = false;
  FileWriter::Ticket later = writer.Submit([&] { laterRan = true; });
  try {
    failing.Take();
    FAIL() << "the job's error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_FALSE(failing.valid()) << "taken once";
  EXPECT_NO_THROW(later.Take());
  EXPECT_TRUE(laterRan);
}

TEST(FileWriterTest, TheCallerGoesOnWhileAJobWaitsAndTheEndRunsWhatIsQueued) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  bool lastRan = false;
  {
    FileWriter writer;
    FileWriter::Ticket blocked = writer.Submit([gate] { gate.wait(); });
    writer.Submit([&] { lastRan = true; });
    // The gate is still shut, so this holds whether or not the job has started.
    EXPECT_FALSE(blocked.done()) << "the handing over did not wait for the job";
    // Has to come before the scope closes, or the writer's end would wait forever on the gate.
    release.set_value();
  } // the writer's end waits for both
  EXPECT_TRUE(lastRan);
}

} // namespace
