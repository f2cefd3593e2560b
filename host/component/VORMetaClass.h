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

// The run-time type of a class of the host's kind, declared once in the class (public) and
// defined once in its file, as every such class has it: its meta-class, its name, and whether it
// is a kind of a named class (through the meta-class of the object's most derived class).
#define VOR_DECLARE_META_CLASS()                          \
  VORMetaClass* GetMetaObject() const override;          \
  const char* IsA() const override;                      \
  int IsAKindOf(const char* className) const override;   \
  static VORMetaClass* MetaObject();                     \
  static const char* ClassName()

// Class's meta-class derives from baseMeta's; it is made on the first call and kept (meta-classes
// survive VORHost::Reset). lateName and framework as for fct_RetrieveMetaObject.
#define VOR_DEFINE_META_CLASS(Class, baseMeta, lateName, framework)                      \
  VORMetaClass* Class::MetaObject() {                                                    \
    static VORMetaClass* meta = fct_RetrieveMetaObject(                                  \
        #Class, TypeOfClass_Implementation, baseMeta, lateName, framework, sizeof(Class)); \
    return meta;                                                                         \
  }                                                                                      \
  VORMetaClass* Class::GetMetaObject() const {                                           \
    return MetaObject();                                                                 \
  }                                                                                      \
  const char* Class::ClassName() {                                                       \
    return #Class;                                                                       \
  }                                                                                      \
  const char* Class::IsA() const {                                                       \
    return ClassName();                                                                  \
  }                                                                                      \
  int Class::IsAKindOf(const char* className) const {                                    \
    VORMetaClass* meta = GetMetaObject();                                                \
    return meta ? meta->IsAKindOf(className) : 0;                                        \
  }

#endif
