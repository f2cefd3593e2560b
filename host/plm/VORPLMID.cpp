#include "VORPLMID.h"

VORPLMID::VORPLMID(const VORString& identity, const VORPLMTypeId& type)
    : _identity(identity), _type(type), _typeUnreadable(0) {}

const VORString& VORPLMID::GetIdentity() const {
  return _identity;
}

void VORPLMID::SetTypeUnreadable(int unreadable) {
  _typeUnreadable = unreadable ? 1 : 0;
}
