#ifndef MyPartCounter_h
#define MyPartCounter_h

#include "VORImmSimpleCommand.h"

// Picks parts: its agent takes references only ("PLMCoreReference"); each pick it takes ends it
// with a report of what it acquired. The command engine owns it.
class MyPartCounter : public VORImmSimpleCommand {
 public:
  explicit MyPartCounter(void* argument);

  // What the pick acquired is in GetAcquiredObjects().
  HRESULT RunCommand() override;

 protected:
  // The library's graph (one agent, one transition), then a filter on the agent.
  void BuildGraph() override;
};

#endif
