// Feeds arbitrary bytes to the MS-NRBF reader and to the decoders of the event file, the
// statistics file and the id file. Any exception other than the reader's std::runtime_error, a
// crash, a hang or a leak is a finding. A graph that reads must also survive being written and
// read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/Writer.h"

namespace nrbf = platform::nrbf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    nrbf::ObjectPtr root = nrbf::Reader::Read(bytes);
    std::vector<uint8_t> written;
    try {
      written = nrbf::Writer::Write(root);
    } catch (const std::invalid_argument&) {
      // A graph the writer refuses (say, a string array holding a class): nothing to compare.
      return 0;
    }
    if (nrbf::Writer::Write(nrbf::Reader::Read(written)) != written) std::abort();
  } catch (const std::runtime_error&) {
  }
  // The event file's quick decoder may only decline or agree with the general one.
  if (auto quick = tulvex::GameEventStorage::DecodeWrittenLayout(bytes)) {
    try {
      if (tulvex::Event::ToJson(tulvex::GameEventStorage::DecodeThroughModel(bytes)) !=
          tulvex::Event::ToJson(*quick))
        std::abort();
    } catch (const std::runtime_error&) {
      std::abort();
    }
  }
  try {
    auto events = tulvex::GameEventStorage::DecodeEvents(bytes);
    auto again =
        tulvex::GameEventStorage::DecodeEvents(tulvex::GameEventStorage::EncodeEvents(events));
    if (tulvex::Event::ToJson(again) != tulvex::Event::ToJson(events)) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    auto stats = nrbf::Documents::ReadStats(bytes);
    if (nrbf::Documents::ReadStats(nrbf::Documents::WriteStats(stats)).size() != stats.size())
      std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    nrbf::Documents::ReadString(bytes);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
