#ifndef VORStepQuietMessages_h
#define VORStepQuietMessages_h

#include <Message_SequenceOfPrinters.hxx>

// Open CASCADE's default messenger prints the reader's notes on standard output, where a session's
// transcript goes: while one of these lives, its printers are taken away, and put back after.
class VORStepQuietMessages {
 public:
  VORStepQuietMessages();
  ~VORStepQuietMessages();
  VORStepQuietMessages(const VORStepQuietMessages&) = delete;
  VORStepQuietMessages& operator=(const VORStepQuietMessages&) = delete;

 private:
  Message_SequenceOfPrinters _printers;
};

#endif
