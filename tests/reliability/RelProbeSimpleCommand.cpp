/*
 * Records the objects that a simple command has acquired when it runs. It shares the ObjectsHanded
 * kind with the selection probe, so tests tell the two apart by the probe's address.
 */
#include "RelProbeSimpleCommand.h"

#include "RelProbeJournal.h"
#include "VORCommandDictionary.h"

namespace reliability {

RelProbeSimpleCommand::RelProbeSimpleCommand()
    : VORImmSimpleCommand(nullptr, VORString(Key()), 0x800800, VORCommandModeExclusive) {
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::Built, this));
}

RelProbeSimpleCommand::~RelProbeSimpleCommand() {
  RelProbeJournal::Add(RelProbeJournal::NewRecord(RelProbeJournal::Destroyed, this));
}

HRESULT RelProbeSimpleCommand::RunCommand() {
  RelProbeJournal::Record r = RelProbeJournal::NewRecord(RelProbeJournal::ObjectsHanded, this);
  const VORListValVORBaseUnknown_var* acquired = GetAcquiredObjects();
  r.listGiven = acquired != nullptr;
  // Entries count from 1 and are holders, hence Get(). The record borrows the pointers and adds no
  // references of its own.
  for (int i = 1; acquired && i <= acquired->Size(); ++i) {
    VORBaseUnknown* item = (*acquired)[i].Get();
    r.items.push_back(item);
    r.refs.push_back(item ? item->GetRefCount() : 0);
  }
  // Added once the lists are filled, because an observer is called at once and must see them
  // complete.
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
