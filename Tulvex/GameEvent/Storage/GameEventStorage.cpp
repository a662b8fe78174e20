#include "Tulvex/GameEvent/Storage/GameEventStorage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Tulvex/GameEvent/Storage/EventJournal.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StreamWriter.h"
#include "platform/storage/nrbf/StringObject.h"

namespace tulvex {
namespace {

using namespace platform::nrbf;

struct FieldTypes {
  FieldTypes() {
    auto event = ClassObject::Make(GameEventStorage::kEventClassName,
                                   std::string(GameEventStorage::kLibraryName));
    for (const Map& m : maps) event->Add(m.member, TypeInfo::SystemClass(m.type->name), {});
    eventLayout = std::move(event);
    for (size_t k = 0; k < maps.size(); ++k)
      while (maps[maps[k].comparer].type->comparer != maps[k].type->comparer) ++maps[k].comparer;
  }

  DictionaryType strings{GenericArgument::String(), GenericArgument::String()};
  DictionaryType booleans{GenericArgument::String(), GenericArgument::Boolean()};
  DictionaryType longs{GenericArgument::String(), GenericArgument::Int64()};
  ListType list{GameEventStorage::kEventClassName, GameEventStorage::kLibraryName};
  // The event's members in declaration order: strings, booleans, integers.
  struct Map {
    const char* member;
    const DictionaryType* type;
    size_t comparer = 0; // the first map with the same comparer (all three, as keys are strings)
  };
  std::array<Map, 3> maps{
      {{"_stringFields", &strings}, {"_booleanFields", &booleans}, {"_longFields", &longs}}};
  std::shared_ptr<const ClassObject> eventLayout;
};

const FieldTypes& Types() {
  static const FieldTypes types;
  return types;
}

} // namespace

std::string GameEventStorage::EventStorageFilePath() {
  return platform::DataFolder::persistentDataPath() + "/event-storage-path-3.dat";
}

std::string GameEventStorage::JournalFilePath() {
  return platform::DataFolder::persistentDataPath() + "/event-storage-path-3.journal";
}

std::string GameEventStorage::UnansweredBatchFilePath() {
  return platform::DataFolder::persistentDataPath() + "/event-storage-path-3.batch";
}

// Record by record, in the order .NET writes the graph: the list, its array, every event, then
// their dictionaries, then what those refer to (the shared comparer, each pair array) in the
// order they were met. Texts are shared across the whole file, keys and values alike.
std::vector<uint8_t> GameEventStorage::EncodeEvents(const std::vector<Event>& events) {
  const FieldTypes& t = Types();
  const Event::Kind kinds[3] = {Event::Kind::String, Event::Kind::Boolean, Event::Kind::Long};
  // Enough room for the whole file in the usual case, so the buffer is allocated once.
  size_t expected = 4096;
  for (const auto& m : t.maps) expected += 3 * m.type->pairName.size();
  for (const Event& e : events) {
    expected += 64 + 40 * e._fields.size() + e._text.size();
    for (const auto& m : t.maps) expected += m.type->pairName.size();
  }
  StreamWriter out(expected);
  const int32_t listId = out.NewId();
  out.Header(listId);
  const int32_t itemsId = Collections::WriteList(out, t.list, listId, events.size());
  const int32_t firstEvent = Collections::WriteListItems(out, t.list, itemsId, events.size());

  std::vector<int32_t> dictionaryIds;
  dictionaryIds.reserve(3 * events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    out.ClassRecord(*t.eventLayout, firstEvent + static_cast<int32_t>(i));
    for (size_t k = 0; k < 3; ++k) {
      dictionaryIds.push_back(out.NewId());
      out.Reference(dictionaryIds.back());
    }
  }

  // What the dictionaries refer to, in the order met: a comparer (shared by every dictionary
  // with its key type) or the pair array of one map of one event.
  struct Later {
    size_t map;
    int32_t id;
    const Event* event; // null for a comparer
    size_t count;
  };
  std::vector<Later> later;
  later.reserve(3 * events.size() + 3);
  int32_t comparerIds[3] = {}; // by the first map that has the comparer
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    for (size_t k = 0; k < 3; ++k) {
      const FieldTypes::Map& m = t.maps[k];
      size_t count = 0;
      e.ForEach(kinds[k], [&](const Event::Entry&) { ++count; });
      int32_t& comparerId = comparerIds[m.comparer];
      const bool newComparer = comparerId == 0;
      const int32_t pairsId =
          Collections::WriteDictionary(out, *m.type, dictionaryIds[3 * i + k], count, comparerId);
      if (newComparer) later.push_back({k, comparerId, nullptr, 0});
      if (pairsId) later.push_back({k, pairsId, &e, count});
    }
  }

  for (const Later& l : later) {
    const DictionaryType& type = *t.maps[l.map].type;
    if (!l.event) {
      Collections::WriteComparer(out, type, l.id);
      continue;
    }
    Collections::WritePairs(out, type, l.id, l.count);
    const Event& e = *l.event;
    e.ForEach(kinds[l.map], [&](const Event::Entry& f) {
      Collections::WritePair(out, type);
      out.Text(e.Name(f));
      switch (f.kind) {
      case Event::Kind::String:
        out.Text(e.TextOf(f));
        break;
      case Event::Kind::Boolean:
        out.Boolean(f.boolean);
        break;
      case Event::Kind::Long:
        out.Int64(f.number);
        break;
      }
    });
  }
  out.End();
  return out.Take();
}

std::vector<Event> GameEventStorage::DecodeEvents(std::span<const uint8_t> bytes) {
  if (auto events = DecodeWrittenLayout(bytes)) return std::move(*events);
  return DecodeThroughModel(bytes);
}

// Each event is rebuilt straight into its own entry list and text buffer, without the name and
// value copies a map of strings would make on the way.
std::vector<Event> GameEventStorage::DecodeThroughModel(std::span<const uint8_t> bytes) {
  Value root = Value::Inline(Reader::Read(bytes));
  const FieldTypes& t = Types();
  const Event::Kind kinds[3] = {Event::Kind::String, Event::Kind::Boolean, Event::Kind::Long};
  const ClassObject* list = root.AsClass();
  if (!list || list->name != t.list.name)
    throw std::runtime_error("the event file's root is " +
                             (list ? list->name : std::string("no list of events")));
  auto items = Collections::ListItems(root);
  std::vector<Event> events;
  events.reserve(items.size());
  std::array<std::vector<Collections::Entry>, 3> maps;
  std::vector<std::string_view> names; // of one map, to find a name put twice
  std::unordered_set<std::string_view> manyNames;
  for (const Value& item : items) {
    const ClassObject* e = item.AsClass();
    if (!e || e->name != kEventClassName)
      throw std::runtime_error("the event list holds something that is no event");
    // Room for all the fields and their texts first, so each event allocates twice.
    size_t fieldCount = 0, textSize = 0;
    for (size_t k = 0; k < 3; ++k) {
      Collections::DictionaryEntries(e->Get(t.maps[k].member), maps[k]);
      fieldCount += maps[k].size();
      for (auto [key, value] : maps[k])
        for (const Value* v : {key, value})
          if (const StringObject* s = v->AsString()) textSize += s->value.size();
    }
    std::vector<Event::Entry> fields;
    fields.reserve(fieldCount);
    std::string text;
    if (textSize < std::numeric_limits<uint32_t>::max()) text.reserve(textSize);
    for (size_t k = 0; k < 3; ++k) {
      const FieldTypes::Map& m = t.maps[k];
      const Event::Kind kind = kinds[k];
      const std::vector<Collections::Entry>& pairs = maps[k];
      names.clear();
      manyNames.clear();
      for (auto [key, value] : pairs) {
        const StringObject* name = key->AsString();
        if (!name)
          throw std::runtime_error(std::string("an event's ") + m.member +
                                   " has a key that is no string");
        // Maps are small: a linear search beats hashing until they are not.
        bool repeated = pairs.size() <= 32
                            ? std::find(names.begin(), names.end(), name->value) != names.end()
                            : !manyNames.insert(name->value).second;
        if (repeated)
          throw std::runtime_error(std::string("an event's ") + m.member + " holds " + name->value +
                                   " twice");
        names.push_back(name->value);

        Event::Entry f{kind, false, 0, 0, 0, 0, 0};
        const StringObject* s = nullptr;
        if (kind == Event::Kind::String) {
          s = value->AsString();
          if (!s) throw std::runtime_error("the string field " + name->value + " holds no string");
        } else if (kind == Event::Kind::Boolean) {
          f.boolean = value->primitive().AsBoolean();
        } else {
          f.number = value->primitive().AsInt64();
        }
        if (text.size() + name->value.size() + (s ? s->value.size() : 0) >=
            std::numeric_limits<uint32_t>::max())
          throw std::runtime_error("event too large");
        f.name = static_cast<uint32_t>(text.size());
        f.nameSize = static_cast<uint32_t>(name->value.size());
        text += name->value;
        if (s) {
          f.text = static_cast<uint32_t>(text.size());
          f.textSize = static_cast<uint32_t>(s->value.size());
          text += s->value;
        }
        fields.push_back(f);
      }
    }
    events.push_back(Event(std::move(fields), std::move(text)));
  }
  return events;
}

std::vector<Event> GameEventStorage::GetSavedEvents() const {
  try {
    return Load().events;
  } catch (const Unreadable& e) {
    platform::Log::Warning(std::string("[GameEventStorage] ") + e.what() +
                           "; left in place, no stored events for now");
    return {};
  }
}

namespace {

// An error while reading a regular file may pass (permissions, an I/O error); anything else in
// the file's place is damage, which the caller moves aside.
std::optional<std::vector<uint8_t>> ReadOrThrowUnreadable(const std::string& path) {
  try {
    return platform::AtomicFile::Read(path);
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) && !ec) return std::nullopt;
    throw GameEventStorage::Unreadable(e.what());
  }
}

} // namespace

namespace {

// The events of `journal` that `events` lacks, appended to it, in the journal's order; returns
// how many. Events are told apart by all their fields (the timestamp and the installation id
// among them), so one the file holds already is not added twice.
size_t MergeMissing(std::vector<Event>& events, std::vector<Event> journal) {
  std::unordered_set<std::string> held;
  held.reserve(events.size());
  std::string json;
  for (const Event& e : events) {
    json.clear();
    Event::ToJson(e, json);
    held.insert(json);
  }
  size_t added = 0;
  for (Event& e : journal) {
    json.clear();
    Event::ToJson(e, json);
    if (!held.insert(json).second) continue;
    events.push_back(std::move(e));
    ++added;
  }
  return added;
}

// Reads the journal over the events of the event file `file` (empty bytes: none or damaged) and
// says in the log what could not be applied as it is. A journal that follows the file is applied;
// one of another file gives the events the file lacks; a damaged one is applied up to the damage
// and kept aside, once said. Returns whether the journal still follows the file.
bool ApplyJournal(const std::string& journalPath, const std::vector<uint8_t>& journal,
                  std::span<const uint8_t> file, GameEventStorage::Saved& saved, bool fileDamaged) {
  size_t unanswered = saved.unanswered;
  EventJournal::Replayed replayed = EventJournal::Replay(journal, file, saved.events, unanswered);
  if (replayed.fit == EventJournal::Fit::Follows) saved.unanswered = unanswered;
  std::string said;
  if (replayed.fit == EventJournal::Fit::Other) {
    const size_t own = replayed.ownEvents.size();
    const size_t added = MergeMissing(saved.events, std::move(replayed.ownEvents));
    // The batch count beside the file may be the other file's: the batch goes as a new one.
    saved.unanswered = 0;
    if ((added > 0 || replayed.damaged) && !fileDamaged)
      said = "extends another event file (rewritten or restored from a copy?): " +
             std::to_string(added) + " of its " + std::to_string(own) +
             " events that the file lacks are kept";
  } else if (replayed.fit == EventJournal::Fit::Unknown && !replayed.damaged &&
             journal.size() > EventJournal::kEarlierHeaderSize) {
    said = "was written by an earlier version for another event file: its events cannot be told "
           "from the file's";
  }
  if (replayed.damaged)
    said += std::string(said.empty() ? "" : "; it ") +
            "is damaged: what follows the damage cannot be read";
  if (said.empty()) return replayed.fit == EventJournal::Fit::Follows && !fileDamaged;
  // A journal whose events are all merged has nothing more to give; one that could not be read
  // whole is kept, as a damaged event file is.
  const bool keep = replayed.damaged || replayed.fit == EventJournal::Fit::Unknown;
  platform::Log::Warning("[GameEventStorage] The journal " + journalPath + " " + said +
                         (keep ? "; " + platform::AtomicFile::MoveAsideForLog(journalPath) : ""));
  return false;
}

} // namespace

GameEventStorage::Saved GameEventStorage::Load() const {
  // Writes this process handed to the file writer land before the files are read.
  platform::FileWriter::Shared().Drain();
  Saved saved;
  const std::string path = EventStorageFilePath();
  const std::string journalPath = JournalFilePath();
  std::vector<uint8_t> file;
  std::string damage; // the event file's, said once the journal is read
  if (platform::AtomicFile::Exists(path)) {
    try {
      auto read = ReadOrThrowUnreadable(path);
      if (!read) platform::AtomicFile::Read(path); // throws the reason, for the log line below
      file = std::move(*read);
      saved.events = DecodeEvents(file);
    } catch (const Unreadable&) {
      throw;
    } catch (const std::exception& e) {
      damage = "[GameEventStorage] Unreadable event file " + path + " (" + e.what() + ") " +
               platform::AtomicFile::MoveAsideForLog(path);
      saved.events.clear();
      file.clear();
      ClearUnansweredBatch();
    }
  }
  const bool fileDamaged = !damage.empty();
  saved.eventFileBytes = file.size();
  saved.unanswered = fileDamaged ? 0 : GetUnansweredBatchSize();
  if (platform::AtomicFile::Exists(journalPath)) {
    const auto journal = ReadOrThrowUnreadable(journalPath);
    if (journal) {
      saved.journalBytes = journal->size();
      saved.journalCurrent = ApplyJournal(journalPath, *journal, file, saved, fileDamaged);
      // A damaged file's journal extends a list no longer there: what it added itself is kept,
      // and the journal goes aside with the file.
      if (fileDamaged && platform::AtomicFile::Exists(journalPath))
        damage += "; its journal " + platform::AtomicFile::MoveAsideForLog(journalPath);
    } else {
      platform::Log::Warning("[GameEventStorage] " + journalPath + " is not a file; " +
                             platform::AtomicFile::MoveAsideForLog(journalPath));
    }
  }
  if (fileDamaged)
    platform::Log::Warning(damage + "; " + std::to_string(saved.events.size()) +
                           " stored events kept from its journal");
  if (saved.unanswered > saved.events.size()) {
    // Left by a run that died as it settled a batch: the file no longer holds it.
    saved.unanswered = 0;
    ClearUnansweredBatch();
  }
  return saved;
}

void GameEventStorage::SaveEvents(const std::vector<Event>& events) const {
  Fold(events, 0, platform::AtomicFile::Durability::FileAndFolder);
}

size_t GameEventStorage::Fold(const std::vector<Event>& events, size_t unanswered,
                              platform::AtomicFile::Durability durability) const {
  const PreparedFold fold = PrepareFold(events, unanswered);
  WriteFold(fold, durability);
  return fold.eventFile.size();
}

GameEventStorage::PreparedFold GameEventStorage::PrepareFold(const std::vector<Event>& events,
                                                             size_t unanswered) const {
  PreparedFold fold;
  fold.eventPath = EventStorageFilePath();
  fold.journalPath = JournalFilePath();
  fold.batchPath = UnansweredBatchFilePath();
  fold.eventFile = EncodeEvents(events);
  fold.journalHeader = EventJournal::Header(fold.eventFile, events.size());
  fold.unanswered = unanswered;
  return fold;
}

void GameEventStorage::WriteFold(const PreparedFold& fold,
                                 platform::AtomicFile::Durability durability) {
  platform::AtomicFile::Write(fold.eventPath, fold.eventFile, durability);
  if (fold.unanswered) {
    platform::AtomicFile::Write(fold.batchPath, std::to_string(fold.unanswered),
                                platform::AtomicFile::Durability::None);
  } else {
    std::error_code ignored; // none there is as good as removed
    std::filesystem::remove(fold.batchPath, ignored);
  }
  // A kill before this line leaves the old journal, which names the old file: it is not applied
  // to the new one, which holds all it said.
  platform::AtomicFile::Write(fold.journalPath, fold.journalHeader,
                              platform::AtomicFile::Durability::None);
}

void GameEventStorage::AppendToJournal(std::string_view records) const {
  AppendToJournalAt(JournalFilePath(), records);
}

void GameEventStorage::AppendToJournalAt(const std::string& path, std::string_view records) {
  if (records.empty()) return;
  // Not created here: records without the header that names their event file would be lost.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path + " to append: " + std::strerror(errno));
  const char* data = records.data();
  size_t left = records.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  // An accepted event is in the journal only: the browser build copies it to lasting storage now.
  platform::AtomicFile::NotifyWritten(path);
}

size_t GameEventStorage::GetUnansweredBatchSize() const {
  const std::string path = UnansweredBatchFilePath();
  if (!platform::AtomicFile::Exists(path)) return 0;
  std::string text;
  try {
    text = platform::AtomicFile::ReadText(path);
  } catch (const platform::AtomicFile::ReadError& e) {
    // Not damage; the next count written replaces it.
    platform::Log::Warning(std::string("[GameEventStorage] ") + e.what() +
                           "; the unanswered batch is sent as a new one");
    return 0;
  } catch (const std::exception& e) {
    // Moved aside like the event file, or every write of the count would fail on it.
    platform::Log::Warning(std::string("[GameEventStorage] ") + e.what() + " " +
                           platform::AtomicFile::MoveAsideForLog(path) +
                           "; the unanswered batch is sent as a new one");
    return 0;
  }
  size_t count = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc{} || end != text.data() + text.size() || count == 0) {
    platform::Log::Warning("[GameEventStorage] " + path +
                           " does not hold a count of events; removed, the unanswered batch is "
                           "sent as a new one");
    ClearUnansweredBatch();
    return 0;
  }
  return count;
}

void GameEventStorage::SaveUnansweredBatchSize(size_t count) const {
  platform::AtomicFile::Write(UnansweredBatchFilePath(), std::to_string(count),
                              platform::AtomicFile::Durability::None);
}

void GameEventStorage::ClearUnansweredBatch() const {
  std::error_code ignored; // none there is as good as removed
  std::filesystem::remove(UnansweredBatchFilePath(), ignored);
}

} // namespace tulvex
