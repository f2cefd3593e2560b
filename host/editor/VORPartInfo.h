#ifndef VORPartInfo_h
#define VORPartInfo_h

#include "VORHostExport.h"
#include "VORString.h"
#include "VORTypes.h"

class VORBaseUnknown;
class VORPathElement;

// What a command reads of a part it was handed, in one header: the identity (the part's name),
// PLM type and core type of an acquired object or of a path's element, and a path spelled by
// its elements' names. An object is read through the navigation object descriptor it is or
// holds (VORIZEPNavObjDesc); a tree node, or a descriptor whose identifier cannot be read, has
// none. For an imported product the identity is the file's name of the product or occurrence
// ("Bolt-1"), and of a 3D pick's geometry the occurrence's name with ".shape" ("Bolt-1.shape").
class VORHOST_API VORPartInfo {
 public:
  // Fills what it reads: identity and typeName ("" when unreadable), coreType (0
  // PLMCoreReference ... 5 PLMPort, -1 when the type is not a core type or cannot be read); any
  // may be null. S_OK when the object has a descriptor whose identity was read; E_FAIL, with
  // the outputs cleared, for a null object or one without.
  static HRESULT Describe(VORBaseUnknown* object, VORString* identity, VORString* typeName,
                          int* coreType);
  // The identity of object, or the empty string when it has none that can be read.
  static VORString NameOf(VORBaseUnknown* object);
  // The path's elements by their identities, root to leaf, joined by '/' ("Product/Bolt"), an
  // element without one shown as "?"; the empty string for a null path.
  static VORString PathText(VORPathElement* path);
};

#endif
