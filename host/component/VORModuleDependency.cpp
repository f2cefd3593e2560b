// Which shared object's code needs which: a command whose class lies in one module and whose base
// classes lie in another needs both, and must end before either goes.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "VORHostInternal.h"
#include "VORValueMemory.h"

namespace {

// A string of the object's dynamic section, or null.
const char* DynamicString(const link_map* object, ElfW(Addr) offset) {
  ElfW(Addr) table = 0;
  for (const ElfW(Dyn)* d = object->l_ld; d && d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_STRTAB) table = d->d_un.d_ptr;
  if (!table) return nullptr;
  // The loader relocates the section in place where it can; where it cannot, the address is
  // still the file's.
  if (table < object->l_addr) table += object->l_addr;
  return reinterpret_cast<const char*>(table + offset);
}

// The name other objects need it by: its soname, else its file name.
const char* NeededName(const link_map* object) {
  for (const ElfW(Dyn)* d = object->l_ld; d && d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_SONAME) return DynamicString(object, d->d_un.d_val);
  const char* name = object->l_name ? object->l_name : "";
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

const link_map* FindByNeededName(const link_map* any, const char* name) {
  const link_map* first = any;
  while (first->l_prev) first = first->l_prev;
  for (const link_map* m = first; m; m = m->l_next) {
    const char* own = NeededName(m);
    if (own && std::strcmp(own, name) == 0) return m;
  }
  return nullptr;
}

bool Needs(const link_map* object, const link_map* target,
           vor_internal::ValueVector<const link_map*>& seen) {
  if (object == target) return true;
  for (const link_map* m : seen)
    if (m == object) return false;
  seen.push_back(object);
  for (const ElfW(Dyn)* d = object->l_ld; d && d->d_tag != DT_NULL; ++d) {
    if (d->d_tag != DT_NEEDED) continue;
    const char* name = DynamicString(object, d->d_un.d_val);
    const link_map* needed = name ? FindByNeededName(object, name) : nullptr;
    if (needed && Needs(needed, target, seen)) return true;
  }
  return false;
}

}  // namespace

namespace vor_internal {

bool CodeNeedsModule(const void* address, void* dlHandle) {
  if (!address || !dlHandle) return false;
  Dl_info info;
  link_map* object = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) || !object)
    return false;
  link_map* target = nullptr;
  if (dlinfo(dlHandle, RTLD_DI_LINKMAP, &target) != 0 || !target) return false;
  ValueVector<const link_map*> seen;
  return Needs(object, target, seen);
}

}  // namespace vor_internal
