#ifndef VORHostEvent_h
#define VORHostEvent_h

// What the host reports to its event stream (see VOREventStream).
enum VORHostEventKind {
  VORHostEvent_CommandCreated,     // subject: command name
  VORHostEvent_CommandActivated,   // subject: command name
  VORHostEvent_CommandCancelled,   // subject: command name
  VORHostEvent_CommandDestroyed,   // subject: command name
  VORHostEvent_FocusChanged,       // subject: editor; detail: focused command name or ""
  VORHostEvent_StateEntered,       // subject: command; detail: state name
  VORHostEvent_PathAccepted,       // subject: command; detail: agent identifier
  VORHostEvent_PathRefused,        // subject: command; detail: agent identifier
  VORHostEvent_AgentValuated,      // subject: command; detail: agent identifier
  VORHostEvent_TransitionFired,    // subject: command; detail: "source -> target" ("(end)")
  VORHostEvent_DefaultCommandChanged,  // subject: editor; detail: new name or ""
  VORHostEvent_SubscriptionOpened,     // subject: subscriber class/command; detail: event
  VORHostEvent_SubscriptionEnded,      // subject: subscriber class/command; detail: event
  VORHostEvent_SelectionChanged,   // subject: editor; detail: size as text
  VORHostEvent_EditorOpened,       // subject: editor
  VORHostEvent_EditorClosed,       // subject: editor
  VORHostEvent_ModuleLoaded,       // subject: module path
  VORHostEvent_ModuleUnloaded,     // subject: module path
  VORHostEvent_Report,             // subject: who reports; detail: free text (modules, samples)
};

struct VORHostEvent {
  VORHostEventKind kind;
  long commandId;       // the command concerned (see VORCommand::GetCommandId), or 0
  const char* subject;  // never null; borrowed for the duration of the listener call
  const char* detail;   // never null; borrowed for the duration of the listener call
};

#endif
