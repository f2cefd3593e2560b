/*
 * Collects the records of all probes in one list and passes each to an optional observer. A probe
 * takes a snapshot with NewRecord, fills in any list it received, then calls Add; tests read,
 * count or clear the result.
 */
#include "RelProbeJournal.h"

#include "VORCommand.h"
#include "VORFrmEditor.h"

namespace reliability {

namespace {
// Created at first use, so it does not depend on the initialization order of other files' statics.
std::vector<RelProbeJournal::Record>& Storage() {
  static std::vector<RelProbeJournal::Record> records;
  return records;
}
RelProbeJournal::Observer gObserver = nullptr;
void* gObserverContext = nullptr;
}  // namespace

void RelProbeJournal::SetObserver(Observer observer, void* context) {
  gObserver = observer;
  gObserverContext = context;
}

RelProbeJournal::Record RelProbeJournal::NewRecord(Kind kind, const VORCommand* probe) {
  // Record has no default values, so each plain field must be set here. The probe must not be
  // null.
  Record r;
  r.kind = kind;
  r.probe = probe;
  r.commandId = probe->GetCommandId();
  r.currentEditor = VORFrmEditor::GetCurrentEditor();
  r.listGiven = false;
  return r;
}

void RelProbeJournal::Add(const Record& record) {
  Storage().push_back(record);
  if (gObserver) gObserver(record, gObserverContext);
}
std::vector<RelProbeJournal::Record>& RelProbeJournal::Records() {
  return Storage();
}
void RelProbeJournal::Clear() {
  Storage().clear();
  // clear() alone keeps the capacity; this asks for the memory back too.
  Storage().shrink_to_fit();
}

int RelProbeJournal::Count(Kind kind, const void* probe) {
  int n = 0;
  for (const Record& r : Storage()) {
    if (r.kind == kind && (!probe || r.probe == probe)) ++n;
  }
  return n;
}

const char* RelProbeJournal::KindName(Kind kind) {
  switch (kind) {
    case Built:
      return "built";
    case PanelCreated:
      return "panel-created";
    case ObjectsHanded:
      return "objects-handed";
    case PathsHanded:
      return "paths-handed";
    case Cancelled:
      return "cancelled";
    case Destroyed:
      return "destroyed";
    case LateCall:
      return "late-call";
  }
  return "?";
}

}  // namespace reliability
