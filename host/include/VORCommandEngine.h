#ifndef VORCommandEngine_h
#define VORCommandEngine_h

#include "VORHostExport.h"

class VORCommand;

// The command engine: owns every command, starts, runs and destroys them.
//
// Work happens in Pump, which VORHostInput calls after each input: it starts the commands built
// since the last pump (in the order they were built), evaluates state commands, destroys commands
// and agents that asked for delayed destruction, and, when an editor has nothing holding its
// focus, brings back that editor's default command (created by name through the dictionary), at
// most once per editor per pump, so that a default command that ends at once cannot make the pump
// loop. Pump is not re-entrant: called from inside a pump it returns at once.
class VORHOST_API VORCommandEngine {
 public:
  static void Pump();
  // Commands alive now, agents excluded, in the order they were built; borrowed.
  static int AliveCount();
  static VORCommand* Alive(int position);  // 0..AliveCount()-1; null out of range
  // Non-zero when command is a live command or agent (works on dangling pointers: it only
  // compares addresses).
  static int IsAlive(const void* command);
  // Commands whose construction the engine has seen but that it has not started yet.
  static int PendingCount();
};

#endif
