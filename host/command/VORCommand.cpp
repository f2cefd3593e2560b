/*
 * Keeps a command's name, mode and state in a separately allocated EngineData shared with the
 * engine. Construction enters the command in the engine's indexes and destruction takes it out; a
 * request to end only marks it for the pump to destroy.
 */
#include "VORCommand.h"

#include "VOREngineInternal.h"
#include "VORFrmEditor.h"
#include "VORMetaClass.h"
#include "VORValueMemory.h"

namespace {
VORMetaClass* SubscriberMetaObject() {
  static VORMetaClass* meta = fct_RetrieveMetaObject("VORSubscriber", TypeOfClass_Implementation,
                                                     VORBaseUnknown::MetaObject(), "VORNull",
                                                     "VORHost", sizeof(VORSubscriber));
  return meta;
}
}  // namespace

VORCommand::VORCommand(const VORString& name, VORCommandMode mode)
    : _engine(vor_internal::NewValue<EngineData>("VORCommand")) {
  _engine->name = name;
  _engine->mode = mode;
  // Comes after name and mode are set: it reports the creation under that name and replaces the
  // mode for an announced state command.
  vor_engine::Register(this, _engine);
}

VORCommand::~VORCommand() {
  // Reads the id, editor and name through _engine, so the data must be freed only afterwards.
  vor_engine::Unregister(this);
  vor_internal::DeleteValue(_engine);
  _engine = nullptr;
}

VOR_DEFINE_META_CLASS(VORCommand, SubscriberMetaObject(), "VORNull", "VORHost")

VORStatusChangeRC VORCommand::Activate(VORCommand*, VORNotification*) {
  return VORStatusChangeRCCompleted;
}

VORStatusChangeRC VORCommand::Cancel(VORCommand*, VORNotification*) {
  RequestDelayedDestruction();
  return VORStatusChangeRCCompleted;
}

VORString VORCommand::GetName() const {
  return _engine->name;
}

void VORCommand::RequestDelayedDestruction() {
  // Asked from inside its own destructor (an owner releasing its agent), it changes nothing.
  if (_engine->destroying) return;
  _engine->destructionRequested = true;
  // Queued by id, so asking twice leaves one entry; the pump skips entries whose flag is not set.
  vor_engine::DestructionRequested(this);
}

const char* VORCommand::GetResourceFilename(int index) const {
  return index <= 0 ? ClassName() : nullptr;
}

VORCommandMode VORCommand::GetMode() const {
  return _engine->mode;
}

VORFrmEditor* VORCommand::GetEditor() const {
  return vor_engine::IsOpen(_engine->editor) ? _engine->editor : nullptr;
}

long VORCommand::GetCommandId() const {
  return _engine->id;
}

int VORCommand::IsDestructionRequested() const {
  return _engine->destructionRequested ? 1 : 0;
}
