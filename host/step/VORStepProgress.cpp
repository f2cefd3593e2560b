/*
 * Passes the current position to Report whenever Show is called.
 */
#include "VORStepProgress.h"

void VORStepProgress::Show(const Message_ProgressScope&, const Standard_Boolean) {
  Report(GetPosition());
}
