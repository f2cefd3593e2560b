#ifndef VORPLMID_h
#define VORPLMID_h

// The PLM layer: identifiers of stored objects, their types and core types, the type registry,
// and the navigation-object interfaces (descriptor, immersive tree node) that objects on a path
// offer. Built on the component layer only.

#include "VORHostExport.h"
#include "VORPLMTypeId.h"
#include "VORString.h"
#include "VORTypes.h"

// The identifier of a stored object: its identity and its type. A default-constructed identifier
// is empty: GetType gives E_FAIL.
class VORHOST_API VORPLMID {
 public:
  // The calls a pick makes are in line: made out of line, they would cost more than their work.
  VORPLMID() : _typeUnreadable(0) {}
  VORPLMID(const VORString& identity, const VORPLMTypeId& type);

  // Fills type and gives S_OK; E_FAIL with type untouched when the identifier is empty or its type
  // cannot be read. The type shares the identifier's text (assignment), it does not copy it.
  HRESULT GetType(VORPLMTypeId& type) const {
    if (_typeUnreadable != 0 || IsNull()) return E_FAIL;
    type = _type;
    return S_OK;
  }
  const VORString& GetIdentity() const;
  // Empty when it has neither an identity nor a type.
  int IsNull() const { return _identity.IsNull() && _type.IsNull(); }

  // For test objects: an identifier whose type cannot be read.
  void SetTypeUnreadable(int unreadable);

 private:
  VORString _identity;
  VORPLMTypeId _type;
  int _typeUnreadable;
};

#endif
