/*
 * Defines the descriptor interface's name and the IID derived from that same text.
 */
#include "VORIZEPNavObjDesc.h"

#include "VORHostInternal.h"

const IID IID_VORIZEPNavObjDesc = vor_internal::GuidFromName("VORIZEPNavObjDesc");

const char* VORIZEPNavObjDesc::ClassName() {
  return "VORIZEPNavObjDesc";
}

const IID& VORIZEPNavObjDesc::ClassId() {
  return IID_VORIZEPNavObjDesc;
}
