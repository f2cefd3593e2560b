/*
 * A hash table with linear probing that stores positions, not names: each slot has the low 32 bits
 * of the hash and the caller's position. The caller tests for duplicates before Insert.
 */
#include "VORStepNameTable.h"

#include <cstring>

#include "VORStepHashMix.h"

uint64_t VORStepNameTable::Hash(std::string_view name) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    h = VORStepHashMix(h ^ word) * 0x100000001B3ULL;
  }
  uint64_t tail = 0;
  // An empty view may have no bytes at all to copy from.
  if (at < name.size()) std::memcpy(&tail, name.data() + at, name.size() - at);
  return VORStepHashMix(h ^ tail ^ (static_cast<uint64_t>(name.size() - at) << 59));
}

void VORStepNameTable::Reserve(size_t count) {
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  if (slots <= _slots.size()) return;
  std::vector<Slot> old;
  old.swap(_slots);
  _slots.assign(slots, Slot());
  _mask = slots - 1;
  // The stored tag alone picks the new slot, so growing needs no names.
  for (const Slot& slot : old)
    if (slot.position >= 0) Place(slot);
}

void VORStepNameTable::Place(const Slot& slot) {
  // Ends because at least half the slots are free, which Insert keeps true by growing first: the
  // ninth entry turns 16 slots into 32.
  size_t at = slot.tag & _mask;
  while (_slots[at].position >= 0) at = (at + 1) & _mask;
  _slots[at] = slot;
}

void VORStepNameTable::Insert(uint64_t hash, int position) {
  if (2 * (_count + 1) > _slots.size()) Reserve(_count + 1);
  Slot slot;
  slot.tag = static_cast<uint32_t>(hash);
  slot.position = position;
  Place(slot);
  ++_count;
}
