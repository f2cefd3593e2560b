/*
 * Gives the selection's change event its name; the notification adds no data.
 */
#include "VORCSOChangeNotification.h"

VORCSOChangeNotification::VORCSOChangeNotification() {}

VORCSOChangeNotification::~VORCSOChangeNotification() {}

const char* VORCSOChangeNotification::ClassName() {
  return "VORCSOChangeNotification";
}
