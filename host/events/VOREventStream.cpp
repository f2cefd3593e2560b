/*
 * Keeps one process-wide list of borrowed listeners and calls them in turn, on the publisher's own
 * stack, for each event published. Adding, removing and publishing all work on the same state,
 * which also counts live listeners and running publications. Removal only blanks a slot, and the
 * blanks are swept once no publication is running, so a listener may change the list or publish
 * again from inside its callback. Report is the entry point for other host layers and hands on to
 * Publish.
 */
#include "VOREventStream.h"

#include <algorithm>
#include <vector>

#include "VOREventsInternal.h"
#include "VORValueMemory.h"

namespace {

// Listeners in the order they were added. A listener removed while a publication is running
// leaves a null slot behind, so that the running loop neither calls it nor skips the next one;
// the slots are compacted once the outermost publication is over.
struct EventStreamState {
  vor_internal::ValueVector<VORHostEventListener*> listeners;
  // Counts the non-null slots; the vector's size won't do, because it still includes blanked slots
  // during a publication.
  int liveCount = 0;
  // Depth of nested Publish calls, above 1 when a listener publishes from its callback; slots move
  // only at 0.
  int publishing = 0;
};

// Never destroyed: modules and module-scope objects may still publish while the process exits.
EventStreamState& State() {
  static EventStreamState* state = vor_internal::NewValue<EventStreamState>("the event stream");
  return *state;
}

void CompactIfIdle(EventStreamState& state) {
  if (state.publishing != 0) return;
  state.listeners.erase(std::remove(state.listeners.begin(), state.listeners.end(), nullptr),
                        state.listeners.end());
}

}  // namespace

VORHostEventListener::~VORHostEventListener() {}

void VOREventStream::AddListener(VORHostEventListener* listener) {
  // Null marks a blanked slot, so it can't also stand for a listener.
  if (!listener) return;
  EventStreamState& state = State();
  if (std::find(state.listeners.begin(), state.listeners.end(), listener) != state.listeners.end())
    return;
  state.listeners.push_back(listener);
  ++state.liveCount;
}

void VOREventStream::RemoveListener(VORHostEventListener* listener) {
  if (!listener) return;
  EventStreamState& state = State();
  auto found = std::find(state.listeners.begin(), state.listeners.end(), listener);
  if (found == state.listeners.end()) return;
  *found = nullptr;
  --state.liveCount;
  CompactIfIdle(state);
}

void VOREventStream::Publish(VORHostEventKind kind, long commandId, const char* subject,
                             const char* detail) {
  EventStreamState& state = State();
  if (state.liveCount == 0) return;

  const VORHostEvent event = {kind, commandId, subject ? subject : "", detail ? detail : ""};
  // Listeners added by a listener hear from the next publication on.
  const size_t count = state.listeners.size();
  ++state.publishing;
  for (size_t i = 0; i < count; ++i) {
    // Read by index on each turn, since a listener that adds another may make the vector
    // reallocate. With A, B and C listed, A removing B leaves A, null, C: the loop passes over
    // slot 1, still calls C, and the sweep then leaves A, C.
    VORHostEventListener* listener = state.listeners[i];
    if (listener) listener->OnHostEvent(event);
  }
  --state.publishing;
  CompactIfIdle(state);
}

const char* VOREventStream::KindName(VORHostEventKind kind) {
  switch (kind) {
    case VORHostEvent_CommandCreated:
      return "command-created";
    case VORHostEvent_CommandActivated:
      return "command-activated";
    case VORHostEvent_CommandCancelled:
      return "command-cancelled";
    case VORHostEvent_CommandDestroyed:
      return "command-destroyed";
    case VORHostEvent_FocusChanged:
      return "focus-changed";
    case VORHostEvent_StateEntered:
      return "state-entered";
    case VORHostEvent_PathAccepted:
      return "path-accepted";
    case VORHostEvent_PathRefused:
      return "path-refused";
    case VORHostEvent_AgentValuated:
      return "agent-valuated";
    case VORHostEvent_TransitionFired:
      return "transition-fired";
    case VORHostEvent_DefaultCommandChanged:
      return "default-command-changed";
    case VORHostEvent_SubscriptionOpened:
      return "subscription-opened";
    case VORHostEvent_SubscriptionEnded:
      return "subscription-ended";
    case VORHostEvent_SelectionChanged:
      return "selection-changed";
    case VORHostEvent_EditorOpened:
      return "editor-opened";
    case VORHostEvent_EditorClosed:
      return "editor-closed";
    case VORHostEvent_ModuleLoaded:
      return "module-loaded";
    case VORHostEvent_ModuleUnloaded:
      return "module-unloaded";
    case VORHostEvent_Report:
      return "report";
  }
  // Reached for a value outside the enumerators, as a cast integer could give.
  return "unknown";
}

int VOREventStream::HasListeners() {
  return State().liveCount > 0 ? 1 : 0;
}

void vor_events::Report(VORHostEventKind kind, long commandId, const char* subject,
                        const char* detail) {
  if (!VOREventStream::HasListeners()) return;
  VOREventStream::Publish(kind, commandId, subject, detail);
}
