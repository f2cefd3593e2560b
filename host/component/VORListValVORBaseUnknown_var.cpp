#include "VORListValVORBaseUnknown_var.h"

#include <utility>
#include <vector>

#include "VORValueMemory.h"

struct VORListValVORBaseUnknown_var::Data {
  vor_internal::ValueVector<VORBaseUnknown_var> items;
};

namespace {

// Handed out for positions out of range. The non-const operator[] gives it by reference, so a
// caller may assign to it: it is emptied every time before it is handed out again.
VORBaseUnknown_var& SharedNullHandle() {
  static VORBaseUnknown_var* handle = vor_internal::NewValue<VORBaseUnknown_var>(
      "VORListValVORBaseUnknown_var");  // never destroyed: no exit order
  *handle = static_cast<VORBaseUnknown*>(nullptr);
  return *handle;
}

}  // namespace

VORListValVORBaseUnknown_var::VORListValVORBaseUnknown_var()
    : _d(vor_internal::NewValue<Data>("VORListValVORBaseUnknown_var")) {}

VORListValVORBaseUnknown_var::~VORListValVORBaseUnknown_var() {
  vor_internal::DeleteValue(_d);
}

int VORListValVORBaseUnknown_var::Size() const {
  return static_cast<int>(_d->items.size());
}

void VORListValVORBaseUnknown_var::Append(const VORBaseUnknown_var& handle) {
  _d->items.push_back(handle);
}

void VORListValVORBaseUnknown_var::Append(VORBaseUnknown_var&& handle) {
  _d->items.push_back(std::move(handle));
}

VORBaseUnknown_var& VORListValVORBaseUnknown_var::operator[](int position) {
  // The size is read here rather than through Size(): an exported member is called through
  // the PLT, and this runs once per element whenever a list is walked.
  if (position < 1 || position > static_cast<int>(_d->items.size())) return SharedNullHandle();
  return _d->items[position - 1];
}

const VORBaseUnknown_var& VORListValVORBaseUnknown_var::operator[](int position) const {
  if (position < 1 || position > static_cast<int>(_d->items.size())) return SharedNullHandle();
  return _d->items[position - 1];
}

void VORListValVORBaseUnknown_var::RemoveAll(VORCollec::MemoryHandling /*handling*/) {
  // Move the handles out first: a release may destroy a component whose destructor touches this
  // list again, and it must then find it empty.
  vor_internal::ValueVector<VORBaseUnknown_var> released;
  released.swap(_d->items);
}
