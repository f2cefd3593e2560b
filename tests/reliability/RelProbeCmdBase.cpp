#include "RelProbeCmdBase.h"

#include "RelProbeJournal.h"
#include "VORCommandDictionary.h"
#include "VORFrmEditor.h"
#include "VORPathElement.h"

namespace reliability {

namespace {
const unsigned kAliveMarker = 0x5eed1e55u;

RelProbeJournal::Record MakeRecord(RelProbeJournal::Kind kind, const VORCommand* probe) {
  RelProbeJournal::Record r;
  r.kind = kind;
  r.probe = probe;
  r.commandId = probe->GetCommandId();
  r.currentEditor = VORFrmEditor::GetCurrentEditor();
  r.listGiven = false;
  return r;
}
}  // namespace

RelProbeCmdBase::RelProbeCmdBase(const RelProbeCmdBaseOptions& options)
    : VORImmCmdBase(VORString(Key())), _options(options), _alive(kAliveMarker) {
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::Built, this));
}

RelProbeCmdBase::~RelProbeCmdBase() {
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::Destroyed, this));
  _alive = 0;
}

bool RelProbeCmdBase::CheckAlive() {
  if (_alive == kAliveMarker) return true;
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::LateCall, this));
  return false;
}

VORStatusChangeRC RelProbeCmdBase::Cancel(VORCommand* client, VORNotification* notification) {
  if (!CheckAlive()) return VORStatusChangeRCCompleted;
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::Cancelled, this));
  return VORImmCmdBase::Cancel(client, notification);
}

HRESULT RelProbeCmdBase::CreatePanel() {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::PanelCreated, this));
  return _options.panelResult;
}

HRESULT RelProbeCmdBase::RunCommand(VORListPtrVORBaseUnknown* objects) {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Record r = MakeRecord(RelProbeJournal::ObjectsHanded, this);
  r.listGiven = objects != nullptr;
  for (int i = 1; objects && i <= objects->Size(); ++i) {
    VORBaseUnknown* item = (*objects)[i];
    r.items.push_back(item);
    r.refs.push_back(item ? item->GetRefCount() : 0);
  }
  RelProbeJournal::Add(r);
  return S_OK;
}

HRESULT RelProbeCmdBase::RunCommandWithPaths(VORListPtrVORPathElement* paths) {
  if (!CheckAlive()) return E_FAIL;
  RelProbeJournal::Record r = MakeRecord(RelProbeJournal::PathsHanded, this);
  r.listGiven = paths != nullptr;
  for (int i = 1; paths && i <= paths->Size(); ++i) {
    VORPathElement* item = (*paths)[i];
    r.items.push_back(item);
    r.refs.push_back(item ? item->GetRefCount() : 0);
  }
  RelProbeJournal::Add(r);
  if (_options.closePanelInHooks) ClosePanel();
  return S_OK;
}

VORBaseUnknown* RelProbeCmdBase::Create(void* argument) {
  RelProbeCmdBaseOptions defaults;
  const RelProbeCmdBaseOptions* options =
      argument ? static_cast<const RelProbeCmdBaseOptions*>(argument) : &defaults;
  return new RelProbeCmdBase(*options);
}

void RelProbeCmdBase::Register() {
  VORCommandDictionary::Register(Key(), &Create);
}

}  // namespace reliability
