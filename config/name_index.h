// Finds names ignoring case in constant time. An open-addressing table of
// positions into the caller's own list: no node or string per entry, so a
// section of 100,000 keys is indexed and searched at the same cost per key
// as one of ten.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system/text.h"

class NameIndex {
 public:
  // Adds `name`, found at `position` of the caller's list, unless an equal
  // name is indexed already. `name_at(position)` gives the name stored there.
  template <typename NameAt>
  void Insert(TextView name, uint32_t position, NameAt name_at) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = FoldedHash(name);
    for (size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      Slot& slot = slots_[at];
      if (slot.position_plus_one == 0) {
        slot = Slot{hash, position + 1};
        ++used_;
        return;
      }
      if (slot.hash == hash && EqualIgnoringCase(name_at(slot.position_plus_one - 1), name)) return;
    }
  }

  template <typename NameAt>
  std::optional<uint32_t> Find(TextView name, NameAt name_at) const {
    if (slots_.empty()) return std::nullopt;
    const uint32_t hash = FoldedHash(name);
    for (size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const Slot& slot = slots_[at];
      if (slot.position_plus_one == 0) return std::nullopt;
      if (slot.hash == hash && EqualIgnoringCase(name_at(slot.position_plus_one - 1), name))
        return slot.position_plus_one - 1;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t position_plus_one = 0;  // 0: empty
  };

  static uint32_t FoldedHash(TextView name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char16_t c : name) hash = (hash ^ FoldChar(c)) * 16777619u;
    return hash;
  }

  size_t Mask() const { return slots_.size() - 1; }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.position_plus_one == 0) continue;
      size_t at = slot.hash & Mask();
      while (slots_[at].position_plus_one != 0) at = (at + 1) & Mask();
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};
