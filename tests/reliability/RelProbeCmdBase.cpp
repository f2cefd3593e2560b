/*
 * Reports each hook of the selection base to the journal, so that tests can compare what the
 * command received with what they expected. A hook first checks the alive marker, then adds its
 * record, and only then acts or returns the result chosen in the options. The options arrive
 * through the factory and are copied into the probe.
 */
#include "RelProbeCmdBase.h"

#include "RelProbeJournal.h"
#include "VORCommandDictionary.h"
#include "VORPathElement.h"

namespace reliability {

namespace {
const unsigned kAliveMarker = 0x5eed1e55u;

// The record of a hook that received a list: its entries, not referenced, with their counts
// during the call.
template <typename List>
RelProbeJournal::Record ListRecord(RelProbeJournal::Kind kind, const VORCommand* probe,
                                   List* list) {
  RelProbeJournal::Record r = RelProbeJournal::NewRecord(kind, probe);
  r.listGiven = list != nullptr;
  // Host lists count from 1. A null entry is kept with a count of 0, so items[k] and refs[k]
  // describe the same entry; a null list leaves both empty.
  for (int i = 1; list && i <= list->Size(); ++i) {
    VORBaseUnknown* item = (*list)[i];
    r.items.push_back(item);
    r.refs.push_back(item ? item->GetRefCount() : 0);
  }
  return r;
}
}  // namespace

RelProbeCmdBase::RelProbeCmdBase(const RelProbeCmdBaseOptions& options)
    : VORImmCmdBase(VORString(Key())), _options(options), _alive(kAliveMarker) {
  // Runs in the body, after the base constructor, because the record asks the base for the
  // command's id.
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::Built, this));
}

RelProbeCmdBase::~RelProbeCmdBase() {
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::Destroyed, this));
  _alive = 0;
}

bool RelProbeCmdBase::CheckAlive() {
  if (_alive == kAliveMarker) return true;
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::LateCall, this));
  return false;
}

VORStatusChangeRC RelProbeCmdBase::Cancel(VORCommand* client, VORNotification* notification) {
  if (!CheckAlive()) return VORStatusChangeRCCompleted;
  // Added before the base's Cancel, so this entry precedes any that the cancellation causes.
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::Cancelled, this));
  return VORImmCmdBase::Cancel(client, notification);
}

HRESULT RelProbeCmdBase::CreatePanel() {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::PanelCreated, this));
  return _options.panelResult;
}

HRESULT RelProbeCmdBase::RunCommand(VORListPtrVORBaseUnknown* objects) {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Add(ListRecord(RelProbeJournal::ObjectsHanded, this, objects));
  return S_OK;
}

HRESULT RelProbeCmdBase::RunCommandWithPaths(VORListPtrVORPathElement* paths) {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Add(ListRecord(RelProbeJournal::PathsHanded, this, paths));
  // Comes after the record, since closing the panel ends the command; no member is used
  // afterwards.
  if (_options.closePanelInHooks) ClosePanel();
  return S_OK;
}

VORBaseUnknown* RelProbeCmdBase::Create(void* argument) {
  RelProbeCmdBaseOptions defaults;
  // The argument is cast unchecked, so it must point to a RelProbeCmdBaseOptions. The local
  // defaults may go out of scope because the constructor copies them.
  const RelProbeCmdBaseOptions* options =
      argument ? static_cast<const RelProbeCmdBaseOptions*>(argument) : &defaults;
  return new RelProbeCmdBase(*options);
}

void RelProbeCmdBase::Register() {
  VORCommandDictionary::Register(Key(), &Create);
}

}  // namespace reliability
