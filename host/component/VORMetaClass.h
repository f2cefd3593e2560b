#ifndef VORMetaClass_h
#define VORMetaClass_h

#include <cstddef>

#include "VORGuid.h"
#include "VORHostExport.h"

// What kind of class a meta-class describes.
enum ENUMTypeOfClass {
  TypeOfClass_Interface = 0,  // an interface
  TypeOfClass_Implementation = 1,  // a class with instances
  TypeOfClass_Extension = 2,  // an extension of another class
};

// The description of a class: its name, kind, base and framework. Meta-classes are host-owned,
// created once per class name and never withdrawn (they survive the unload of the module that
// registered them; their texts are copies).
class VORHOST_API VORMetaClass {
 public:
  const char* GetClassName() const;
  const GUID& GetClassId() const;
  ENUMTypeOfClass GetTypeOfClass() const;
  VORMetaClass* GetBaseMetaObject() const;
  const char* GetFrameworkName() const;
  std::size_t GetInstanceSize() const;

  // Non-zero when this class or one of its bases (up the whole chain) is named className.
  // A null name gives 0.
  int IsAKindOf(const char* className) const;

  VORMetaClass(const char* className, ENUMTypeOfClass kind, VORMetaClass* base,
               const char* lateName, const char* framework, std::size_t size);
  ~VORMetaClass();
  VORMetaClass(const VORMetaClass&) = delete;
  VORMetaClass& operator=(const VORMetaClass&) = delete;

 private:
  struct Data;
  Data* _d;
};

// The meta-class of className, created on the first call and returned unchanged by every later
// call for the same name (the later arguments are then ignored). Borrowed: the host owns it.
// Null only for a null or empty class name.
VORHOST_API VORMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                                 VORMetaClass* base, const char* lateName,
                                                 const char* framework, std::size_t size);

#endif
