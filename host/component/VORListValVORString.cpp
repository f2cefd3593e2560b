#include "VORListValVORString.h"

#include <vector>

#include "VOROutOfLine.h"
#include "VORStringText.h"
#include "VORValueMemory.h"

// Locate keeps its last answer: an agent asks one list for the same name on every pick of
// objects of one type. The kept name shares the asked string's text, so that its address names
// that text for as long as the answer is kept; any change of the list forgets it.
struct VORListValVORString::Data {
  Data() = default;
  Data(const Data& other) : items(other.items) {}  // the answer kept is the other list's own

  void Forget() { lastName = VORString(); }
  // Locate past the kept answer: walks the list and keeps what it found.
  VOR_OUT_OF_LINE int Find(const VORString& value, int from);

  vor_internal::ValueVector<VORString> items;
  VORString lastName;  // null: no answer kept
  int lastFrom = 0;
  int lastAnswer = 0;
};

VORListValVORString::VORListValVORString() : _d(vor_internal::NewValue<Data>("VORListValVORString")) {}

VORListValVORString::VORListValVORString(const VORListValVORString& other)
    : _d(vor_internal::NewValue<Data>("VORListValVORString", *other._d)) {}

VORListValVORString& VORListValVORString::operator=(const VORListValVORString& other) {
  if (this != &other) {
    _d->items = other._d->items;
    _d->Forget();
  }
  return *this;
}

VORListValVORString::~VORListValVORString() {
  vor_internal::DeleteValue(_d);
}

int VORListValVORString::Size() const {
  return static_cast<int>(_d->items.size());
}

void VORListValVORString::Append(const VORString& value) {
  _d->Forget();
  _d->items.push_back(value);
}

void VORListValVORString::Append(const VORListValVORString& other) {
  // Appending a list to itself: copy the count first, and index, since push_back may reallocate.
  std::size_t count = other._d->items.size();
  _d->Forget();
  _d->items.reserve(_d->items.size() + count);
  for (std::size_t i = 0; i < count; ++i) _d->items.push_back(other._d->items[i]);
}

int VORListValVORString::Locate(const VORString& value, int from) const {
  using vor_internal::VORStringAccess;
  // The kept answer first, for a comparison's cost: an agent asks one list for the same name on
  // every pick.
  // A kept answer was in range when given, and any change of the list forgets it.
  const Data& d = *_d;
  const char* text = VORStringAccess::Text(value);
  if (text && text == VORStringAccess::Text(d.lastName) && from == d.lastFrom) return d.lastAnswer;
  return _d->Find(value, from);
}

int VORListValVORString::Data::Find(const VORString& value, int from) {
  using vor_internal::VORStringAccess;
  const int size = static_cast<int>(items.size());
  if (from < 1 || from > size) return 0;
  // Compared in line: a lookup walks the whole list on every pick that misses.
  const VORString* first = items.data();
  int answer = 0;
  for (int i = from; i <= size && !answer; ++i)
    if (VORStringAccess::Same(first[i - 1], value)) answer = i;
  if (VORStringAccess::Text(value)) {
    lastName = value;
    lastFrom = from;
    lastAnswer = answer;
  }
  return answer;
}

const VORString& VORListValVORString::operator[](int position) const {
  static const VORString nullString;
  if (position < 1 || position > Size()) return nullString;
  return _d->items[position - 1];
}

void VORListValVORString::RemoveAll() {
  _d->Forget();
  _d->items.clear();
}
