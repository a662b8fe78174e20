#pragma once

#include "platform/storage/StatsMap.h"

namespace tulvex {

// Keeps the statistics map across runs. Every map that crosses this interface is a copy.
class ProtoDataStorage {
public:
  virtual ~ProtoDataStorage() = default;
  virtual platform::StatsMap GetSavedDatas() = 0;
  virtual void SaveDatas(const platform::StatsMap& dictionary) = 0;
};

} // namespace tulvex
