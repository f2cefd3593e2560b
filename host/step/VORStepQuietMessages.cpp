/*
 * Silences Open CASCADE's default messenger while an instance lives: its printers are saved,
 * cleared and finally put back.
 */
#include "VORStepQuietMessages.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>

VORStepQuietMessages::VORStepQuietMessages() {
  Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->ChangePrinters();
  _printers = printers;
  printers.Clear();
}

VORStepQuietMessages::~VORStepQuietMessages() {
  Message::DefaultMessenger()->ChangePrinters() = _printers;
}
