#ifndef VORCommandEngine_h
#define VORCommandEngine_h

// The command layer: commands, the command engine and its pump, the command selector (focus),
// delayed destruction, the command dictionary and the host's own "Select" command. It runs state
// commands only through the driver the dialog layer gives them (VOREngineInternal.h).

#include "VORHostExport.h"

class VORCommand;

// The command engine: owns every command, starts, runs and destroys them.
//
// Work happens in Pump, which VORHostInput calls after each input. A pump repeats rounds until a
// round has nothing to do:
//   1. it starts the commands built since the last pump, in the order they were built (agents are
//      never started; a command that asked for its destruction before it started is not started).
//      Exclusive: the focused command of its editor is cancelled, the new one takes the focus.
//      Shared: the focus stays. A state command then has BuildGraph called once, is activated
//      and enters its initial state; any other command is activated;
//   2. it evaluates the transitions of state commands whose agents were valuated outside a pick
//      (an Accept from a callback, say);
//   3. it destroys the commands and agents that asked for delayed destruction;
//   4. when nothing is left to start, it brings back, for each open editor whose focus is free,
//      that editor's default command, created by name through the dictionary. Each name comes
//      back at most once per editor per pump, so that a default command that ends at once (the
//      sign-on command can be a default) cannot make the pump loop, while a default that puts
//      another default in its place (the sign-on command does) lets that one come back at once.
//      A default command that never takes the focus (a shared one) comes back only while no
//      instance of it lives in the editor: one instance at a time, not one an input.
// A pump that needs more than 1000 rounds is cut short and reported as a host fault.
// Each step looks only at what changed: the commands built, valuated or ending since the last
// round, and the editors that opened, lost their focus or a command, or changed their default
// command (and every editor when a module loads or a name is registered). No input walks every
// editor or every command, so an input costs the same beside 10 editors as beside 10,000.
// Pump is not re-entrant: called from inside a pump it returns at once. Whenever the engine calls
// into a command (BuildGraph, Activate, Cancel, the dialog, its destructor) the command's editor
// is made the current editor for the duration of the call, so that GetEditor and
// VORFrmEditor::GetCurrentEditor agree inside it.
//
// Destruction runs the command's destructor chain at once; ~VORCommand ends the command's
// subscriptions (VORSubscriber), gives the focus back and reports CommandDestroyed.
// The engine reports to VOREventStream: commands created, activated, cancelled, destroyed (agents
// excepted: they report what they acquire instead), focus changes, states entered, paths accepted
// or refused, agents valuated, transitions fired.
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
  // Objects and editors the engine has looked at since the process started: a measure of its work
  // that does not depend on the machine. An input costs what it changes, so it adds a count that
  // does not grow with the number of editors or commands that exist.
  static long ExaminedCount();
};

#endif
