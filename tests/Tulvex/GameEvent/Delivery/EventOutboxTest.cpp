#include "Tulvex/GameEvent/Delivery/EventOutbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Storage/EventJournal.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "support/TempDir.h"

using tulvex::Event;
using tulvex::EventJournal;
using tulvex::EventOutbox;
using tulvex::GameEventStorage;
using Durability = platform::AtomicFile::Durability;

namespace {

Event Numbered(int i, size_t padding = 0) {
  return Event::Builder("e", std::to_string(i))
      .Put("pad", std::string(padding, 'x'))
      .Put("n", int64_t{i})
      .Put("online", i % 2 == 0)
      .Build();
}

std::vector<std::string> Values(const std::vector<Event>& events) {
  std::vector<std::string> out;
  const auto batch = nlohmann::json::parse(Event::ToJson(events));
  for (auto& e : batch.at("events")) out.push_back(e.at("value"));
  return out;
}

std::vector<std::string> Range(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(EventOutboxTest, BatchesTakeTheOldestFirstUpTo500EventsAnd512KiB) {
  struct Case {
    const char* name;
    int events;
    size_t padding;
    size_t firstBatch;
  };
  // About 1 KiB an event: 512 KiB hold some 500, so 2 KiB events are cut by bytes.
  const Case cases[] = {{"few small", 20, 0, 20},
                        {"many small", 1200, 0, 500},
                        {"many large", 600, 2048, 0 /* by bytes */}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventOutbox outbox(500);
    for (int i = 0; i < c.events; ++i) outbox.Add(Numbered(i, c.padding));
    EXPECT_EQ(outbox.FullBatchWaiting(), c.events >= 500);
    std::vector<std::string> tooLarge;
    std::vector<std::string> sent;
    while (outbox.TakeBatch(tooLarge)) {
      const auto& batch = outbox.unanswered();
      EXPECT_LE(batch.events.size(), EventOutbox::MaxBatchEvents);
      EXPECT_LE(batch.body.size(), EventOutbox::MaxBatchBytes);
      EXPECT_EQ(batch.body, Event::ToJson(batch.events));
      if (sent.empty() && c.firstBatch) {
        EXPECT_EQ(batch.events.size(), c.firstBatch);
      }
      if (sent.empty() && !c.firstBatch) {
        EXPECT_GT(batch.body.size(), EventOutbox::MaxBatchBytes - 4096) << "filled by bytes";
      }
      for (auto& v : Values(batch.events)) sent.push_back(v);
      outbox.Settle();
    }
    EXPECT_TRUE(tooLarge.empty());
    EXPECT_EQ(sent, Range(0, c.events));
    EXPECT_TRUE(outbox.Empty());
  }
}

TEST(EventOutboxTest, TheSameBodyHasTheSameKeyAndAnotherBodyAnother) {
  EventOutbox a(500), b(500);
  std::vector<std::string> none;
  for (int i = 0; i < 3; ++i) {
    a.Add(Numbered(i));
    b.Add(Numbered(i));
  }
  ASSERT_TRUE(a.TakeBatch(none));
  ASSERT_TRUE(b.TakeBatch(none));
  EXPECT_EQ(a.unanswered().key, b.unanswered().key);
  EXPECT_EQ(a.unanswered().key.size(), 66u);
  // An earlier run's batch, restored, keeps its key.
  EventOutbox restored(500);
  restored.Restore(a.Snapshot(), 3);
  EXPECT_EQ(restored.unanswered().key, a.unanswered().key);
  b.Settle();
  b.Add(Numbered(7));
  ASSERT_TRUE(b.TakeBatch(none));
  EXPECT_NE(b.unanswered().key, a.unanswered().key);
}

TEST(EventOutboxTest, TheCapDropsTheOldestWaitingButNeverTheBatchInFlight) {
  EventOutbox outbox(5);
  std::vector<std::string> none;
  for (int i = 0; i < 3; ++i) outbox.Add(Numbered(i));
  ASSERT_TRUE(outbox.TakeBatch(none));
  for (int i = 3; i < 12; ++i) outbox.Add(Numbered(i));
  EXPECT_EQ(outbox.TrimToCap(), 4u);
  EXPECT_EQ(outbox.TrimToCap(), 0u);
  EXPECT_EQ(Values(outbox.Snapshot()),
            (std::vector<std::string>{"0", "1", "2", "7", "8", "9", "10", "11"}));
}

TEST(EventOutboxTest, A413SplitsTheBatchInHalvesAndAnEventAloneCannotBeSplit) {
  EventOutbox outbox(500);
  std::vector<std::string> none;
  for (int i = 0; i < 8; ++i) outbox.Add(Numbered(i));
  ASSERT_TRUE(outbox.TakeBatch(none));
  ASSERT_EQ(outbox.unanswered().events.size(), 8u);
  ASSERT_TRUE(outbox.Split());
  std::vector<size_t> sizes;
  while (outbox.TakeBatch(none)) {
    sizes.push_back(outbox.unanswered().events.size());
    if (sizes.back() > 1) {
      ASSERT_TRUE(outbox.Split()); // refused again: halves of halves
      continue;
    }
    EXPECT_FALSE(outbox.Split());
    outbox.Settle();
  }
  // Each split lowers the limit for the batches after it.
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 2, 1, 1, 1, 1, 1, 1, 1, 1}));
}

// Limits halved by 413s come back: not before DeliveriesBeforeGrowing deliveries in a row, then
// doubling with each one, up to the usual; a 413 on the way starts the count again.
TEST(EventOutboxTest, BatchLimitsHalvedBy413sGrowBackAfterDeliveriesInARow) {
  EventOutbox outbox(10000);
  std::vector<std::string> tooLarge;
  for (int i = 1000; i < 6000; ++i) outbox.Add(Numbered(i)); // all of one size
  for (int split = 0; split < 3; ++split) {
    ASSERT_TRUE(outbox.TakeBatch(tooLarge));
    ASSERT_TRUE(outbox.Split());
  }
  ASSERT_EQ(outbox.maxBatchEvents(), 62u);
  std::vector<size_t> sizes;
  for (int post = 0; post < 10; ++post) {
    ASSERT_TRUE(outbox.TakeBatch(tooLarge));
    sizes.push_back(outbox.unanswered().events.size());
    if (post == 5) { // refused once more on the way back
      ASSERT_TRUE(outbox.Split());
      continue;
    }
    outbox.Delivered();
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{62, 62, 62, 62, 124, 248, 124, 124, 124, 124}));
  for (int post = 0; post < 3; ++post) {
    ASSERT_TRUE(outbox.TakeBatch(tooLarge));
    outbox.Delivered();
  }
  EXPECT_EQ(outbox.maxBatchEvents(), EventOutbox::MaxBatchEvents);
}

// A page keeps its batches within what a request left behind may carry (64 KiB): from the first
// batch, after a 413 split has grown back, and an event larger than that still goes, alone.
TEST(EventOutboxTest, ALargestBatchSizeHoldsForEveryBatchAndAfterSplitsGrowBack) {
  constexpr size_t kLargest = 64 * 1024;
  EventOutbox outbox(10000);
  outbox.SetLargestBatchBytes(kLargest);
  std::vector<std::string> tooLarge;
  for (int i = 0; i < 400; ++i) outbox.Add(Numbered(i, 1000)); // about 1 KiB each
  outbox.Add(Event::Builder("large", std::string(100 * 1024, 'l')).Build());
  outbox.Add(Numbered(400));
  std::vector<size_t> bodies;
  std::vector<std::string> sent;
  for (int post = 0; outbox.TakeBatch(tooLarge); ++post) {
    bodies.push_back(outbox.unanswered().body.size());
    if (post == 1) { // refused once: halved, then back to the largest size, not above it
      ASSERT_TRUE(outbox.Split());
      continue;
    }
    for (auto& v : Values(outbox.unanswered().events)) sent.push_back(v);
    outbox.Delivered();
  }
  EXPECT_TRUE(tooLarge.empty());
  // In whole KiB: full batches, the one refused and its halves, four deliveries at half size and
  // then full ones again (not 124 KiB and up), the rest of the 1 KiB events, the large one alone.
  std::string sizes;
  for (size_t b : bodies) sizes += std::to_string(b / 1024) + " ";
  EXPECT_EQ(sizes, "63 63 31 31 31 31 62 63 63 38 100 0 ");
  auto expected = Range(0, 400);
  expected.push_back(std::string(100 * 1024, 'l'));
  expected.push_back("400");
  EXPECT_EQ(sent, expected);
}

TEST(EventOutboxTest, AnEventTooLargeForAnyBatchIsDroppedByItsType) {
  EventOutbox outbox(500);
  outbox.Add(Numbered(0));
  outbox.Add(Event::Builder("huge_event", std::string(EventOutbox::MaxBatchBytes, 'h')).Build());
  outbox.Add(Numbered(2));
  std::vector<std::string> tooLarge;
  std::vector<std::string> sent;
  while (outbox.TakeBatch(tooLarge)) {
    for (auto& v : Values(outbox.unanswered().events)) sent.push_back(v);
    outbox.Settle();
  }
  EXPECT_EQ(tooLarge, std::vector<std::string>{"huge_event"});
  EXPECT_EQ(sent, (std::vector<std::string>{"0", "2"}));
}

// Whatever the outbox goes through, the event file and its journal read back as the outbox
// holds it: the same events in the same order, the same batch unanswered at their head.
TEST(EventOutboxTest, TheJournalReadsBackAsTheOutboxAfterAnyRunOfChanges) {
  testsupport::TempDir dir;
  platform::DataFolder::SetPath(dir.path());
  GameEventStorage storage;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    EventOutbox outbox(40);
    storage.Fold({}, 0, Durability::None);
    int next = 0;
    std::vector<std::string> tooLarge;
    for (int step = 0; step < 200; ++step) {
      switch (random() % 8) {
      case 0:
      case 1:
      case 2:
        outbox.Add(Numbered(next++, random() % 64));
        break;
      case 3:
        outbox.TrimToCap();
        break;
      case 4:
        outbox.TakeBatch(tooLarge);
        break;
      case 5:
        outbox.Settle();
        break;
      case 6:
        outbox.Split();
        break;
      case 7:
        if (random() % 4 == 0) {
          storage.Fold(outbox.Snapshot(), outbox.unanswered().events.size(), Durability::None);
          outbox.DropJournal();
        }
        break;
      }
      if (random() % 3 == 0) storage.AppendToJournal(outbox.TakeJournal());
    }
    storage.AppendToJournal(outbox.TakeJournal());
    const GameEventStorage::Saved saved = storage.Load();
    EXPECT_TRUE(saved.journalCurrent);
    EXPECT_EQ(Event::ToJson(saved.events), Event::ToJson(outbox.Snapshot()));
    EXPECT_EQ(saved.unanswered, outbox.unanswered().events.size());
  }
  platform::DataFolder::SetPath({});
}

TEST(EventOutboxTest, AJournalCutShortOrLeftByAnUnfinishedFoldIsReadAsFarAsItIsWhole) {
  testsupport::TempDir dir;
  platform::DataFolder::SetPath(dir.path());
  GameEventStorage storage;
  storage.Fold({Numbered(0)}, 0, Durability::None);
  std::string records;
  for (int i = 1; i <= 3; ++i) EventJournal::AppendEvent(records, Numbered(i));
  storage.AppendToJournal(records);
  {
    // A write cut in the middle of a record, as a full disk leaves it.
    std::string torn;
    EventJournal::AppendEvent(torn, Numbered(4));
    storage.AppendToJournal(torn.substr(0, torn.size() / 2));
  }
  EXPECT_EQ(Values(storage.Load().events), (std::vector<std::string>{"0", "1", "2", "3"}));

  // A fold that wrote the new event file and was killed before it started the new journal: the
  // old journal names the old file and is not applied again.
  const std::string journal = GameEventStorage::JournalFilePath();
  const std::string oldJournal = dir.str() + "/old-journal";
  std::filesystem::copy_file(journal, oldJournal);
  storage.Fold(storage.Load().events, 0, Durability::None);
  std::filesystem::copy_file(oldJournal, journal,
                             std::filesystem::copy_options::overwrite_existing);
  const auto saved = storage.Load();
  EXPECT_FALSE(saved.journalCurrent);
  EXPECT_EQ(Values(saved.events), (std::vector<std::string>{"0", "1", "2", "3"}));
  platform::DataFolder::SetPath({});
}

} // namespace
