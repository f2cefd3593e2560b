/*
 * Pairs a stored object's identity with its type, which it can refuse to give out.
 */
#include "VORPLMID.h"

VORPLMID::VORPLMID() : _typeUnreadable(0) {}

VORPLMID::VORPLMID(const VORString& identity, const VORPLMTypeId& type)
    : _identity(identity), _type(type), _typeUnreadable(0) {}

HRESULT VORPLMID::GetType(VORPLMTypeId& type) const {
  // An identity without a type is not null, so GetType then succeeds with an empty type.
  if (_typeUnreadable != 0 || IsNull()) return E_FAIL;
  type = _type;
  return S_OK;
}

const VORString& VORPLMID::GetIdentity() const {
  return _identity;
}

// Empty when it has neither an identity nor a type.
int VORPLMID::IsNull() const {
  return _identity.IsNull() && _type.IsNull();
}

void VORPLMID::SetTypeUnreadable(int unreadable) {
  _typeUnreadable = unreadable ? 1 : 0;
}
