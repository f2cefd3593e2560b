#ifndef VORLibraryTestCommands_h
#define VORLibraryTestCommands_h

// Components and commands that the library's command tests build.

#include <string>
#include <vector>

#include "VORBaseUnknown.h"
#include "VORCommand.h"
#include "VORDialogState.h"
#include "VORIImmUITreeNode.h"
#include "VORImmCmdSSOLogin.h"
#include "VORImmObjectDescAgent.h"
#include "VORImmSimpleCommand.h"
#include "VORListValVORBaseUnknown_var.h"

// A tree node that stops being one once it has answered `answers` queries for the interface: an
// object whose interfaces change between the agent's acquisition and the command's own check.
class VORFadingTreeNode : public VORBaseUnknown {
 public:
  // One reference for the caller; null when the host allocator fails.
  static VORFadingTreeNode* Create(int answers) { return new VORFadingTreeNode(answers); }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out && iid == IID_VORIImmUITreeNode && answers_ > 0) {
      --answers_;
      AddRef();
      *out = static_cast<VORIImmUITreeNode*>(&facet_);
      return S_OK;
    }
    return VORBaseUnknown::QueryInterface(iid, out);
  }

 private:
  class Facet : public VORIImmUITreeNode {
   public:
    explicit Facet(VORFadingTreeNode* owner) : owner_(owner) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
      return owner_->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

   private:
    VORFadingTreeNode* owner_;
  };

  explicit VORFadingTreeNode(int answers) : answers_(answers), facet_(this) {}

  int answers_;
  Facet facet_;
};

// What a RecordingSimpleCommand saw; owned by the test, so it outlives the command.
struct SimpleCommandRecord {
  int runCount = 0;
  std::vector<VORBaseUnknown*> acquired;   // AcquiredObjects as RunCommand saw them
  std::vector<ULONG> referencesDuringRun;  // their reference counts then
  HRESULT runResult = S_OK;                // what RunCommand answers
  bool noInitialState = false;             // GetInitialState answers null
};

// A command derived as another module would: RunCommand reads the acquired objects.
class RecordingSimpleCommand : public VORImmSimpleCommand {
 public:
  explicit RecordingSimpleCommand(SimpleCommandRecord* record,
                                  const char* name = "RecordingSimpleCommand",
                                  VORDialogBehavior behavior = 0x800800)
      : VORImmSimpleCommand(record, VORString(name), behavior, VORCommandModeExclusive),
        record_(record) {}

  HRESULT RunCommand() override {
    ++record_->runCount;
    record_->acquired.clear();
    record_->referencesDuringRun.clear();
    const VORListValVORBaseUnknown_var* objects = GetAcquiredObjects();
    if (objects) {
      for (int i = 1; i <= objects->Size(); ++i) {
        VORBaseUnknown* object = (*objects)[i].Get();
        record_->acquired.push_back(object);
        record_->referencesDuringRun.push_back(object ? object->GetRefCount() : 0);
      }
    }
    return record_->runResult;
  }

  VORDialogState* GetInitialState(const VORString& name) override {
    return record_->noInitialState ? nullptr : VORImmSimpleCommand::GetInitialState(name);
  }

  using VORImmSimpleCommand::BuildGraph;
  VORImmObjectDescAgent* Agent() const { return ObjectAgent; }

 private:
  SimpleCommandRecord* record_;
};

// Reads the protected fields of any simple command, a factory-built one included.
struct SimpleCommandFields : VORImmSimpleCommand {
  static VORImmObjectDescAgent* AgentOf(VORImmSimpleCommand* command) {
    return command->*(&SimpleCommandFields::ObjectAgent);
  }
  static void* ArgumentOf(VORImmSimpleCommand* command) {
    return command->*(&SimpleCommandFields::CommandArgument);
  }
  static VORDialogBehavior AgentBehaviorOf(VORImmSimpleCommand* command) {
    return command->*(&SimpleCommandFields::AgentBehavior);
  }
};

// The sign-on command with its graph building reachable and its initial state made to fail.
class SignOnProbe : public VORImmCmdSSOLogin {
 public:
  bool noInitialState = false;
  VORDialogState* GetInitialState(const VORString& name) override {
    return noInitialState ? nullptr : VORImmCmdSSOLogin::GetInitialState(name);
  }
  using VORImmCmdSSOLogin::BuildGraph;
};

#endif
