#ifndef VORNameTable_h
#define VORNameTable_h

// Host-internal: a table from names to small values, for the registries the host consults on
// every pick. Open addressing with linear probing over one array; a lookup hashes the name once
// (a VORString's hash is kept with its text) and makes no copy of it, and a lookup by a VORString
// keeps its answer with the string's text, so that the same text asks again for nothing while the
// table is unchanged. Names are only added, and all of them dropped at once.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VOROutOfLine.h"
#include "VORStringText.h"
#include "VORValueMemory.h"

namespace vor_internal {

template <class Value>
class NameTable {
 public:
  // The value of the name of length bytes whose HashText is hash; null when absent.
  const Value* Find(const char* name, std::size_t length, uint32_t hash) const {
    const std::ptrdiff_t at = SlotOf(name, length, hash);
    return at < 0 ? nullptr : &_slots[static_cast<std::size_t>(at)].value;
  }
  const Value* Find(const char* name) const {
    if (!name) return nullptr;
    const std::size_t length = std::strlen(name);
    return Find(name, length, HashText(name, length));
  }
  const Value* Find(const VORString& name) const {
    const char* text = VORStringAccess::Text(name);
    if (!text) return nullptr;
    StringTextHeader* header = VORStringAccess::HeaderOf(name);
    if (__builtin_expect(header->tableStamp != _stamp, 0)) Answer(name, header);
    return header->tableAnswer < 0 ? nullptr
                                   : &_slots[static_cast<std::size_t>(header->tableAnswer)].value;
  }

  // The value kept with name's text for the table as it is now; null when none is (Find then
  // says). name is not the null string.
  const Value* Kept(const VORString& name) const {
    const StringTextHeader* header = VORStringAccess::HeaderOf(name);
    if (header->tableStamp != _stamp || header->tableAnswer < 0) return nullptr;
    return &_slots[static_cast<std::size_t>(header->tableAnswer)].value;
  }

  NameTable() : _stamp(NewTableStamp()) {}

  // The value of name, added (value-initialised) when absent. name is not null. The table counts
  // as changed: the value may be about to change.
  Value& Insert(const char* name) {
    _stamp = NewTableStamp();
    const std::size_t length = std::strlen(name);
    const uint32_t hash = HashText(name, length);
    if (const Value* found = Find(name, length, hash)) return const_cast<Value&>(*found);
    if (2 * (_used + 1) > _slots.size()) Grow();
    Slot& slot = Place(hash);
    slot.hash = hash;
    slot.name = VORString(name);
    slot.value = Value();
    ++_used;
    return slot.value;
  }

  void Clear() {
    _stamp = NewTableStamp();
    _slots.clear();
    _used = 0;
  }
  std::size_t Size() const { return _used; }

 private:
  struct Slot {
    uint32_t hash = 0;  // 0: empty
    VORString name;
    Value value{};
  };

  // Looks name up and keeps the answer with its text.
  VOR_OUT_OF_LINE void Answer(const VORString& name, StringTextHeader* header) const {
    header->tableAnswer = static_cast<int32_t>(
        SlotOf(VORStringAccess::Text(name), static_cast<std::size_t>(VORStringAccess::Length(name)),
               VORStringAccess::Hash(name)));
    header->tableStamp = _stamp;
  }

  // The position of the name's slot, or -1.
  std::ptrdiff_t SlotOf(const char* name, std::size_t length, uint32_t hash) const {
    if (_slots.empty()) return -1;
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = _slots[i];
      if (!slot.hash) return -1;
      if (slot.hash == hash && Matches(slot.name, name, length))
        return static_cast<std::ptrdiff_t>(i);
    }
  }

  static bool Matches(const VORString& stored, const char* name, std::size_t length) {
    const char* text = VORStringAccess::Text(stored);
    return static_cast<std::size_t>(VORStringAccess::Length(stored)) == length &&
           (text == name || std::memcmp(text, name, length) == 0);
  }

  // The empty slot where hash goes.
  Slot& Place(uint32_t hash) {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = hash & mask;
    while (_slots[i].hash) i = (i + 1) & mask;
    return _slots[i];
  }

  void Grow() {
    ValueVector<Slot> old;
    old.swap(_slots);
    _slots.resize(old.empty() ? 16 : 2 * old.size());
    for (Slot& slot : old) {
      if (!slot.hash) continue;
      Slot& to = Place(slot.hash);
      to.hash = slot.hash;
      to.name = slot.name;
      to.value = slot.value;
    }
  }

  ValueVector<Slot> _slots;  // a power of two in size, at most half full
  std::size_t _used = 0;
  uint32_t _stamp;  // renewed on every change
};

}  // namespace vor_internal

#endif
