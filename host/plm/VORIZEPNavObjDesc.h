#ifndef VORIZEPNavObjDesc_h
#define VORIZEPNavObjDesc_h

#include "VORBaseUnknown.h"
#include "VORHostExport.h"
#include "VORPLMID.h"

extern VORHOST_API const IID IID_VORIZEPNavObjDesc;

// The navigation object descriptor: the interface of an immersive navigation object that leads
// to a stored object. Implementations forward reference counting to the object that carries them.
class VORHOST_API VORIZEPNavObjDesc : public VORBaseUnknown {
 public:
  // Fills id with the stored object's identifier: S_OK, or E_FAIL with id untouched.
  virtual HRESULT GetNavObjectID(VORPLMID& id) = 0;

  // "VORIZEPNavObjDesc": the interface name, which the host maps to IID_VORIZEPNavObjDesc.
  static const char* ClassName();
  static const IID& ClassId();
};

#endif
