#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Weak handles to items owned elsewhere: a handle resolves to its item until the item's slot is
// released, and to null after, even once the slot holds another item (its generation differs).
// A retired slot still resolves until ReleaseRetired, so that work queued before the item went
// can still name it.
template <class T> class SlotTable {
public:
  struct Handle {
    uint32_t slot = 0;
    uint32_t generation = 0;
  };

  Handle Add(T& item) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[index].item = &item;
    return {index, slots_[index].generation};
  }
  void Retire(Handle handle) { retired_.push_back(handle.slot); }
  void ReleaseRetired() {
    for (uint32_t index : retired_) {
      slots_[index].item = nullptr;
      ++slots_[index].generation;
      free_.push_back(index);
    }
    retired_.clear();
  }
  T* Resolve(Handle handle) const {
    if (handle.slot >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.slot];
    return slot.generation == handle.generation ? slot.item : nullptr;
  }

private:
  struct Slot {
    T* item = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> retired_;
};

} // namespace platform
