#ifndef VORImmObjectDescAgent_h
#define VORImmObjectDescAgent_h

#include "VORBaseUnknown.h"
#include "VORDialogAgent.h"
#include "VORGuid.h"
#include "VORImmZEPGenCmdExport.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORListValVORString.h"
#include "VORPathElementAgent.h"
#include "VORString.h"
#include "VORTypes.h"

class VORMetaClass;
class VORPathElement;

// An acquisition agent for immersive navigation objects: objects reached through a navigation
// object descriptor (VORIZEPNavObjDesc) and immersive user-interface tree nodes
// (VORIImmUITreeNode).
//
// A path passes CheckPath when its leaf is a tree node or when it carries a descriptor, filtered by
// the PLM core type of the descriptor's object against the agent's lists of supported and
// non-supported core-type names ("PLMCoreReference", "PLMCoreInstance", "PLMCoreRepReference",
// "PLMCoreRepInstance", "PLMConnection", "PLMPort"); a path that passes still goes through the
// base's own check. A core type reported outside those six has no name: it is treated as a name
// found in neither list.
//
// Single-threaded: every call comes from the host's user-interface thread.
class VORIMMZEPGENCMD_API VORImmObjectDescAgent : public VORPathElementAgent {
 public:
  // The agent copies the non-empty lists it is given (null or empty: no list); the caller keeps
  // its lists and may destroy them as soon as the constructor returns. A list whose copy cannot be
  // allocated fails closed: the agent then refuses every path that list could have refused (as
  // supported names it lists none, as non-supported names all), and says so in the host's event
  // stream.
  VORImmObjectDescAgent(const VORString& identifier, VORDialogBehavior behavior,
                        const VORListValVORString* nonSupportedTypes,
                        const VORListValVORString* supportedTypes);
  ~VORImmObjectDescAgent() override;

  VORMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // Null for a null or refused path; otherwise what VORPathElementAgent::CheckPath gives for the
  // same path and flag (borrowed). Leaves the path's cursor one step above its leaf.
  VORPathElement* CheckPath(VORPathElement* path, int flag) override;

  // Appends handles on what the agent acquired to *list, which the caller owns and which is never
  // created, emptied or freed here. S_OK, or E_FAIL for a null list pointer, a single value that
  // is neither a descriptor nor a tree node, or no value at all (the list is then unchanged).
  HRESULT GetImmObjectDescSelected(VORListValVORBaseUnknown_var*& list);

  // Add names to the non-supported / supported list, from the next CheckPath on; duplicates are
  // kept. E_FAIL for a null argument, when the list cannot be allocated, or for a list the
  // constructor could not keep (its lost names cannot be told from new ones); S_OK otherwise, an
  // empty argument changing nothing. The argument is only read.
  HRESULT SetNonSupportedType(const VORListValVORString* names);
  HRESULT SetSupportedType(const VORListValVORString* names);

  // The class's meta-class ("VORImmObjectDescAgent", framework "VORImmZEPNavBaseUI"), registered
  // on the first call of any of these; borrowed, the host owns it.
  static const GUID& ClassId();
  static VORMetaClass* MetaObject();
  static const char* ClassName();
  // Agents are made with the constructor: always null.
  static VORBaseUnknown* CreateItself();

 private:
  VORListValVORString* NonSupportedTypes;  // owned; null when there is none
  VORListValVORString* SupportedTypes;     // owned; null when there is none

  static VORMetaClass* meta_object;
};

#endif
