#ifndef VORTestNavObject_h
#define VORTestNavObject_h

#include <string>

#include "VORMetaClass.h"
#include "VORNavObjectBase.h"
#include "VOROwnedNavObjDesc.h"
#include "VORTestTreeNodeFacet.h"

class VORIImmUITreeNode;
class VORIZEPNavObjDesc;

// A navigation object for tests: a component that may carry a navigation object descriptor
// (VORIZEPNavObjDesc, whose identifier has a PLM type and can be made unreadable), may be an
// immersive tree node (VORIImmUITreeNode), and may have an implementation object (GetImpl).
//
// The facets are members of the object, not components of their own: they forward AddRef,
// Release, QueryInterface and GetImpl to it, so the whole object is one allocation and one
// reference count.
class VORTestNavObject : public VORNavObjectBase {
 public:
  // What to build. The setters return *this so that a description reads as one expression:
  //   VORTestNavObject::Options("part").Descriptor("MyPartType").WithImpl()
  class Options {
   public:
    explicit Options(const char* name = "object") : _name(name ? name : "") {}
    // Carries a descriptor whose identifier is of PLM type typeName (null: a type id with a null
    // name, which no registry knows).
    Options& Descriptor(const char* typeName) {
      _hasDescriptor = 1;
      _typeName = typeName ? typeName : "";
      _typeNameIsNull = typeName == nullptr;
      return *this;
    }
    // The descriptor's GetNavObjectID fails.
    Options& IdentifierUnreadable() {
      _identifierReadable = 0;
      return *this;
    }
    // The descriptor's identifier is given, but its GetType fails.
    Options& TypeUnreadable() {
      _typeReadable = 0;
      return *this;
    }
    Options& TreeNode() {
      _isTreeNode = 1;
      return *this;
    }
    // Has an implementation object (a plain VORTestNavObject named "<name>.impl").
    Options& WithImpl() {
      _hasImpl = 1;
      return *this;
    }

   private:
    friend class VORTestNavObject;
    std::string _name;
    std::string _typeName;
    int _typeNameIsNull = 1;
    int _hasDescriptor = 0;
    int _identifierReadable = 1;
    int _typeReadable = 1;
    int _isTreeNode = 0;
    int _hasImpl = 0;
  };

  // A new object with one reference for the caller; null when the host allocator fails (for the
  // object or its implementation object: nothing is left behind then).
  static VORTestNavObject* Create(const Options& options);
  // Shortcuts, same ownership: a descriptor of PLM type typeName, a tree node, an object that is
  // neither.
  static VORTestNavObject* NewDescriptor(const char* name, const char* typeName, int withImpl = 0);
  static VORTestNavObject* NewTreeNode(const char* name, int withImpl = 0);
  static VORTestNavObject* NewPlain(const char* name, int withImpl = 0);

  ~VORTestNavObject() override;

  // QueryInterface gives the object itself for IID_VORBaseUnknown, and the facets it carries
  // for IID_VORIZEPNavObjDesc and IID_VORIImmUITreeNode; GetImpl is null when built without one.

  VOR_DECLARE_META_CLASS();

  const char* GetName() const { return _options._name.c_str(); }
  // The facets, borrowed (no reference passed); null when the object does not carry them.
  VORIZEPNavObjDesc* GetDescriptor();
  VORIImmUITreeNode* GetTreeNode();

  // What the descriptor facet answers to GetNavObjectID.
  HRESULT FillNavObjectID(VORPLMID& id) const;

 private:
  explicit VORTestNavObject(const Options& options);

  VORBaseUnknown* Facet(const IID& iid) override;

  Options _options;
  VOROwnedNavObjDesc<VORTestNavObject> _descriptor;
  VORTestTreeNodeFacet _treeNode;
};

#endif
