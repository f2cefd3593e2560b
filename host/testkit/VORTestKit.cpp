/*
 * Brings the host to a known state before a test and afterwards measures faults and the components
 * alive beyond a baseline. ResetHost has to run first, because it takes the baseline the later
 * checks subtract. The other helpers pass through to the host's type registry, command dictionary
 * and input, to build what a test needs in between.
 */
#include "VORTestKit.h"

#include <cstdio>

#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandSelector.h"
#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORPLMTypeRegistry.h"
#include "VORPathElement.h"

namespace {

// One value for the whole process, zero until the first ResetHost.
long& Baseline() {
  static long baseline = 0;
  return baseline;
}

}  // namespace

void VORTestKit::ResetHost() {
  VORHost::Reset();
  // Counted after the reset: components the reset destroys would otherwise raise the baseline and
  // could hide a later leak.
  Baseline() = VORComponentAllocator::LiveComponents();
}

long VORTestKit::LiveBaseline() {
  return Baseline();
}

long VORTestKit::LeakedComponents() {
  // Can be negative: with a baseline of 5 and 3 alive it gives -2, which CheckClean also reports,
  // since it tests for any difference from zero.
  return VORComponentAllocator::LiveComponents() - Baseline();
}

int VORTestKit::CheckClean(std::string* report) {
  // The text doubles as the verdict: empty means success. Both checks run, so a fault does not
  // hide a leak.
  std::string why;
  if (VORHost::FaultCount() != 0)
    why += std::to_string(VORHost::FaultCount()) + " host fault(s), the last: \"" +
           VORHost::LastFault() + "\"\n";
  if (LeakedComponents() != 0)
    why += std::to_string(LeakedComponents()) + " component(s) alive beyond the " +
           std::to_string(Baseline()) + " at the start of the test\n";
  if (report) *report = why;
  return why.empty() ? 1 : 0;
}

int VORTestKit::FinishAndCheck(std::string* report) {
  // The reset empties the fault counter, so the faults are read first.
  const long faults = VORHost::FaultCount();
  const std::string lastFault = VORHost::LastFault();
  // Not ResetHost, which would take a new baseline here and make every leaked component count as
  // zero.
  VORHost::Reset();
  std::string why;
  if (faults != 0)
    why += std::to_string(faults) + " host fault(s), the last: \"" + lastFault + "\"\n";
  std::string afterReset;
  if (!CheckClean(&afterReset)) why += afterReset;
  if (report) *report = why;
  return why.empty() ? 1 : 0;
}

std::string VORTestKit::ResultName(HRESULT result) {
  if (result == S_OK) return "S_OK";
  if (result == E_FAIL) return "E_FAIL";
  char text[32];
  // The cast prints a negative code as eight hexadecimal digits. The longest text, such as
  // "0x80004002 (failure)", takes 21 bytes with its terminator.
  std::snprintf(text, sizeof text, "0x%08X (%s)", static_cast<unsigned>(result),
                SUCCEEDED(result) ? "success" : "failure");
  return text;
}

HRESULT VORTestKit::DeclareCoreType(const char* typeName, int coreTypeValue) {
  return VORPLMTypeRegistry::DeclareCoreType(typeName, coreTypeValue);
}

HRESULT VORTestKit::DeclareType(const char* typeName) {
  return VORPLMTypeRegistry::DeclareType(typeName);
}

VORPathElement* VORTestKit::MakePath(std::initializer_list<VORBaseUnknown*> rootToLeaf) {
  return MakePath(std::vector<VORBaseUnknown*>(rootToLeaf));
}

VORPathElement* VORTestKit::MakePath(const std::vector<VORBaseUnknown*>& rootToLeaf) {
  VORPathElement* path = new VORPathElement;
  if (!path) return nullptr;
  // The order of the list is the order of the path, so the first entry is the root.
  for (VORBaseUnknown* object : rootToLeaf) path->AddChildElement(object);
  return path;
}

void VORTestKit::RegisterCommand(const char* key, VORCommandFactory factory) {
  VORCommandDictionary::Register(key, factory);
}

VORFrmEditor* VORTestKit::OpenEditor(const char* name, const char* defaultCommand,
                                     const char* focusedCommand) {
  VORFrmEditor* editor = VORHostInput::OpenEditor(name, defaultCommand);
  // The result of the start is dropped: the editor is returned even when the command did not
  // start, so a test that depends on it should ask FocusedCommand.
  if (editor && focusedCommand) VORHostInput::StartCommand(focusedCommand, nullptr);
  return editor;
}

VORCommand* VORTestKit::StartFocusedCommand(const char* name, void* argument) {
  if (FAILED(VORHostInput::StartCommand(name, argument))) return nullptr;
  // This asks who holds the focus now, which need not be the command just started if that one has
  // already ended or passed the focus on.
  return FocusedCommand(nullptr);
}

VORCommand* VORTestKit::FocusedCommand(VORFrmEditor* editor) {
  if (!editor) editor = VORFrmEditor::GetCurrentEditor();
  if (!editor) return nullptr;
  VORCommandSelector* selector = editor->GetCommandSelector();
  return selector ? selector->GetActivatedCommand() : nullptr;
}
