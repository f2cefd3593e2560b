/*
 * Gives notifications a base that adds no data of its own.
 */
#include "VORNotification.h"

VORNotification::VORNotification() {}

VORNotification::~VORNotification() {}

const char* VORNotification::ClassName() {
  return "VORNotification";
}
