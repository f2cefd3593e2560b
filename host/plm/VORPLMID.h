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
  VORPLMID();
  VORPLMID(const VORString& identity, const VORPLMTypeId& type);

  // Fills type and gives S_OK; E_FAIL with type untouched when the identifier is empty or its type
  // cannot be read.
  HRESULT GetType(VORPLMTypeId& type) const;
  const VORString& GetIdentity() const;
  int IsNull() const;

  // For test objects: an identifier whose type cannot be read.
  void SetTypeUnreadable(int unreadable);

 private:
  VORString _identity;
  VORPLMTypeId _type;
  int _typeUnreadable;
};

#endif
