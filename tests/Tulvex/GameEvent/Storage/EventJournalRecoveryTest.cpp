// The event file's journal when it does not simply extend the file: the file rewritten by another
// program or restored from a copy, the journal damaged, an earlier kit's journal, a damaged event
// file. No event the journal holds and the file lacks is dropped without a word, none comes twice,
// and a journal that could not be applied as a whole is kept aside, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Storage/EventJournal.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using tulvex::Event;
using tulvex::EventJournal;
using tulvex::GameEventStorage;
using Durability = platform::AtomicFile::Durability;
namespace fs = std::filesystem;

namespace {

// The number goes in twice, as the value text and as the field "n". The tests tell events apart by
// the value text alone, which Values reads back, so two events with the same number count as the
// same event.
Event Numbered(int i) {
  return Event::Builder("e", std::to_string(i)).Put("n", int64_t{i}).Build();
}

std::vector<Event> Numbers(std::initializer_list<int> values) {
  std::vector<Event> out;
  for (int v : values) out.push_back(Numbered(v));
  return out;
}

// Goes through the JSON batch that Event::ToJson gives, so it sees what would be written out for
// the events. The at() calls throw when a key is missing, so a malformed batch fails the test
// instead of reading as an empty list.
std::vector<std::string> Values(const std::vector<Event>& events) {
  std::vector<std::string> out;
  const auto batch = nlohmann::json::parse(Event::ToJson(events));
  for (auto& e : batch.at("events")) out.push_back(e.at("value"));
  return out;
}

// Journal records end to end, with no header in front. They can therefore follow a journal that
// already has one, through AppendToJournalAt, or be joined behind a header by hand.
std::string Appends(std::initializer_list<int> values) {
  std::string records;
  for (int v : values) EventJournal::AppendEvent(records, Numbered(v));
  return records;
}

// The v1 header of an earlier kit: magic, the event file's size and FNV-1a 64 digest.
std::string EarlierHeader(const std::vector<uint8_t>& file) {
  // The header is 24 bytes: 8 of magic, 8 of size, 8 of digest. For an empty file the size is 0
  // and the digest is the starting value of h, because the loop below never runs.
  std::string out = "TVXJRNL1";
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : file) h = (h ^ b) * 1099511628211ull;
  // Both numbers go out low byte first, whatever the machine's byte order: a size of 300 (0x12c)
  // becomes 2c 01 and six zero bytes.
  for (uint64_t v : {static_cast<uint64_t>(file.size()), h})
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

class EventJournalRecoveryTest : public ::testing::Test {
protected:
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override { platform::DataFolder::SetPath({}); }

  // Only the start of the name is compared, since whatever follows ".damaged-" may differ between
  // runs. Directory order is unspecified, so callers may rely on the number of paths found but not
  // on their order.
  std::vector<fs::path> Aside(const std::string& name) const {
    std::vector<fs::path> found;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0) found.push_back(e.path());
    return found;
  }
  static std::string EventFile() { return GameEventStorage::EventStorageFilePath(); }
  static std::string Journal() { return GameEventStorage::JournalFilePath(); }
  // Replaces the whole journal, header included, where AppendToJournalAt adds records to the one
  // in place.
  static void WriteJournal(const std::string& bytes) {
    platform::AtomicFile::Write(Journal(), bytes, Durability::None);
  }

  testsupport::TempDir dir;
  GameEventStorage storage;
};

// Each case starts from an empty folder, builds its files through make, and is then loaded with
// the log captured. The loaded list is folded and loaded a second time, to show that recovery
// settles and does not warn or merge again on the next start.
TEST_F(EventJournalRecoveryTest, AJournalThatDoesNotSimplyExtendTheFileLosesNoEventSilently) {
  struct Case {
    const char* what;
    // Leaves the event file and its journal as the case has them.
    std::function<void(GameEventStorage&)> make;
    std::vector<std::string> events; // read back, in order
    // Counts every captured line, so a case with 0 also fails on a harmless remark.
    int warnings;                    // lines said
    bool journalAside;               // the journal kept aside whole
  };
  const Case cases[] = {
      {"the file rewritten by another program after the journal's events",
       [](GameEventStorage& s) {
         // The journal starts from 0 and 1, then adds 2, 3 and 4. The file that replaces this one
         // holds 9 and 3, so its own events come first, 2 and 4 are added, and 3 is not doubled. 0
         // and 1 were in the old file only and do not come back.
         s.Fold(Numbers({0, 1}), 0, Durability::None);
         GameEventStorage::AppendToJournalAt(Journal(), Appends({2, 3, 4}));
         // Another program writes a list of its own, which holds 3 already.
         platform::AtomicFile::Write(EventFile(), GameEventStorage::EncodeEvents(Numbers({9, 3})));
       },
       {"9", "3", "2", "4"},
       1,
       false},
      {"the file restored from a copy taken before the journal's events",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0, 1}), 0, Durability::None);
         const auto copy = platform::AtomicFile::Read(EventFile());
         GameEventStorage::AppendToJournalAt(Journal(), Appends({2, 3}));
         // This fold moves 2 and 3 into the event file and starts a new journal, so after the
         // restore neither the copy nor the journal has them. The new journal adds 4, 5 and 6 and
         // removes 0, yet 0 is expected back: the removal is not applied to the restored file.
         s.Fold(s.Load().events, 0, Durability::None);
         GameEventStorage::AppendToJournalAt(Journal(), Appends({4, 5, 6}));
         std::string removeOne;
         EventJournal::AppendRemoval(removeOne, 0, 1); // 0 was delivered
         GameEventStorage::AppendToJournalAt(Journal(), removeOne);
         platform::AtomicFile::Write(EventFile(), copy);
       },
       {"0", "1", "4", "5", "6"},
       1,
       false},
      {"a fold cut short: the new file written, the old journal left (nothing to merge)",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         GameEventStorage::AppendToJournalAt(Journal(), Appends({1, 2}));
         // The old journal belongs to the file that held 0 alone, while the folded file has 0, 1
         // and 2. Both of its events are already there, so it must be passed over without a
         // warning.
         const auto old = platform::AtomicFile::Read(Journal());
         s.Fold(s.Load().events, 0, Durability::None);
         platform::AtomicFile::Write(Journal(), old, Durability::None);
       },
       {"0", "1", "2"},
       0,
       false},
      {"a record in the middle damaged",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         std::string records = Appends({1, 2, 3});
         // The three records are equally long, as their numbers have one digit each, so a third of
         // the size is where the second begins. Record 1 lies before the damage and is read; 3
         // comes after it and is not, although its own bytes are whole.
         const size_t second = records.size() / 3;
         records[second + 20] ^= 0x5a;
         GameEventStorage::AppendToJournalAt(Journal(), records);
       },
       {"0", "1"},
       1,
       true},
      {"the header damaged",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         std::string journal = platform::AtomicFile::ReadText(Journal()) + Appends({1});
         journal[2] = '?';
         WriteJournal(journal);
       },
       {"0"},
       1,
       true},
      {"a header that names an impossible number of events",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         std::string journal = platform::AtomicFile::ReadText(Journal());
         // This byte belongs to the header's event count, which becomes far larger than the one
         // event in the file. The journal's 1 is not read either; only the file's 0 remains.
         journal[31] = '\x7f';
         WriteJournal(journal + Appends({1}));
       },
       {"0"},
       1,
       true},
      {"the last record cut short by a write that failed (nothing after it is lost)",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         const std::string records = Appends({1, 2});
         // Record 2 loses its last 5 bytes and is dropped. A torn tail counts as the normal trace
         // of an interrupted append, so there is no warning and nothing is put aside.
         GameEventStorage::AppendToJournalAt(Journal(), records.substr(0, records.size() - 5));
       },
       {"0", "1"},
       0,
       false},
      {"an earlier kit's journal that extends the file",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         WriteJournal(EarlierHeader(platform::AtomicFile::Read(EventFile())) + Appends({1, 2}));
       },
       {"0", "1", "2"},
       0,
       false},
      {"an earlier kit's journal of another file",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0}), 0, Durability::None);
         // The header describes an empty file, so neither size nor digest fits the event file.
         // Unlike the first case, 1 and 2 are not merged; they survive only in the journal kept
         // aside.
         WriteJournal(EarlierHeader({}) + Appends({1, 2}));
       },
       {"0"},
       1,
       true},
      {"a damaged event file: the journal's own events are kept",
       [](GameEventStorage& s) {
         s.Fold(Numbers({0, 1}), 0, Durability::None);
         GameEventStorage::AppendToJournalAt(Journal(), Appends({2, 3}));
         platform::AtomicFile::Write(EventFile(), std::string_view(""));
       },
       {"2", "3"},
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    c.make(storage);
    // Read before Load, which may move the journal away; the copy put aside is compared with this
    // text.
    const std::string journalBefore =
        fs::exists(Journal()) ? platform::AtomicFile::ReadText(Journal()) : "";
    // Capturing starts after make, so lines logged while the case was being built are not counted.
    testsupport::LogCapture log;
    const GameEventStorage::Saved saved = storage.Load();
    EXPECT_EQ(Values(saved.events), c.events) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(static_cast<int>(log.lines().size()), c.warnings)
        << ::testing::PrintToString(log.texts());
    const auto aside = Aside("event-storage-path-3.journal");
    // An assertion, not an expectation: aside[0] below needs the entry to exist.
    ASSERT_EQ(aside.size(), c.journalAside ? 1u : 0u);
    if (c.journalAside) {
      EXPECT_EQ(platform::AtomicFile::ReadText(aside[0].string()), journalBefore);
    }
    // Read again once folded as the sender folds it: the same list, nothing said.
    storage.Fold(saved.events, 0, Durability::None);
    // Cleared after the fold, so that only the second Load can fail the check for silence.
    log.Clear();
    EXPECT_EQ(Values(storage.Load().events), c.events);
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.texts());
  }
}

} // namespace
