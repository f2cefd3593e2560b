#include "RelProbeSimpleCommand.h"

#include "RelProbeJournal.h"
#include "VORCommandDictionary.h"
#include "VORFrmEditor.h"

namespace reliability {

namespace {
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

RelProbeSimpleCommand::RelProbeSimpleCommand()
    : VORImmSimpleCommand(nullptr, VORString(Key()), 0x800800, VORCommandModeExclusive) {
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::Built, this));
}

RelProbeSimpleCommand::~RelProbeSimpleCommand() {
  RelProbeJournal::Add(MakeRecord(RelProbeJournal::Destroyed, this));
}

HRESULT RelProbeSimpleCommand::RunCommand() {
  RelProbeJournal::Record r = MakeRecord(RelProbeJournal::ObjectsHanded, this);
  const VORListValVORBaseUnknown_var* acquired = GetAcquiredObjects();
  r.listGiven = acquired != nullptr;
  for (int i = 1; acquired && i <= acquired->Size(); ++i) {
    VORBaseUnknown* item = (*acquired)[i].Get();
    r.items.push_back(item);
    r.refs.push_back(item ? item->GetRefCount() : 0);
  }
  RelProbeJournal::Add(r);
  return S_OK;
}

VORBaseUnknown* RelProbeSimpleCommand::Create(void*) {
  return new RelProbeSimpleCommand();
}

void RelProbeSimpleCommand::Register() {
  VORCommandDictionary::Register(Key(), &Create);
}

}  // namespace reliability
