/*
 * Sets up a clean host for one run and tears it down again, comparing the live components before
 * and after. Start must come first, as it creates the root that every non-empty path begins with.
 * The scenario keeps one reference to each object and path it adds, and Finish gives them back
 * before it counts.
 */
#include "RelScenario.h"

#include "VORComponentAllocator.h"
#include "VORFrmEditor.h"
#include "VORHost.h"
#include "VORHostInput.h"
#include "VORPLMTypeRegistry.h"

namespace reliability {

namespace {
const char* const kCoreTypeNames[] = {
    "RelCoreReference", "RelCoreInstance", "RelCoreRepReference", "RelCoreRepInstance",
    "RelConnection",    "RelPort",         "RelOutOfRangeCore",   "RelNegativeCore"};
}  // namespace

const char* RelScenario::CoreTypeName(int value) {
  if (value < 0 || value > 7) return "RelUndeclaredType";
  return kCoreTypeNames[value];
}

RelScenario::~RelScenario() {
  // Covers a run that ended early; the report is dropped here, so a test that wants it calls
  // Finish itself.
  if (_started) Finish();
}

void RelScenario::Start() {
  VORHost::Reset();
  // Read after the reset but before the root is created, so the root and all later objects must be
  // gone for the counts to match.
  _baselineLive = VORComponentAllocator::LiveComponents();
  for (int value = 0; value < 6; ++value)
    VORPLMTypeRegistry::DeclareCoreType(kCoreTypeNames[value], value);
  VORPLMTypeRegistry::DeclareCoreType(kCoreTypeNames[6], 17);
  VORPLMTypeRegistry::DeclareCoreType(kCoreTypeNames[7], -1);
  VORPLMTypeRegistry::DeclareType(PlainTypeName());
  _root = new VORBaseUnknown();
  _started = true;
}

RelNavObject* RelScenario::AddObject(const RelNavObjectTraits& traits) {
  RelNavObject* object = new RelNavObject(traits);
  if (object) _objects.push_back(object);
  return object;
}

void RelScenario::AddCoreTypePaths() {
  for (int core = 0; core <= 7; ++core) {
    RelNavObjectTraits t;
    t.descriptor = true;
    t.typeName = CoreTypeName(core);
    // Only value 5, RelCoreRepInstance, carries both interfaces; the other seven have the
    // descriptor alone.
    t.treeNode = core == 5;  // a tree-node leaf whose descriptor the lists may refuse
    AddPath(AddObject(t));
  }
}

VORPathElement* RelScenario::AddPath(RelNavObject* leaf) {
  VORPathElement* path = new VORPathElement();
  if (!path) return nullptr;
  path->AddChildElement(_root);
  path->AddChildElement(leaf);
  _paths.push_back(path);
  return path;
}

VORPathElement* RelScenario::AddEmptyPath() {
  VORPathElement* path = new VORPathElement();
  if (path) _paths.push_back(path);
  return path;
}

VORFrmEditor* RelScenario::OpenEditor(const std::string& name, const char* defaultCommand) {
  // The name is kept rather than the pointer, so an editor that the run has already closed is just
  // not found in Finish.
  _editorNames.push_back(name);
  return VORHostInput::OpenEditor(name.c_str(), defaultCommand);
}

std::string RelScenario::Finish() {
  // Cleared first, so the destructor does not finish a second time.
  _started = false;
  for (const std::string& name : _editorNames) {
    if (VORFrmEditor* editor = VORHostInput::FindEditor(name.c_str()))
      VORHostInput::CloseEditor(editor);
  }
  _editorNames.clear();
  for (VORPathElement* path : _paths) path->Release();
  _paths.clear();
  for (RelNavObject* object : _objects) object->Release();
  _objects.clear();
  if (_root) _root->Release();
  _root = nullptr;

  std::string problems;
  // Counted after the last release. With a baseline of 0 and two components left, the text is
  // "live components 2, expected 0; ", and a host fault is appended to it.
  long live = VORComponentAllocator::LiveComponents();
  if (live != _baselineLive) {
    problems += "live components " + std::to_string(live) + ", expected " +
                std::to_string(_baselineLive) + "; ";
  }
  if (VORHost::FaultCount() != 0) problems += std::string("host fault: ") + VORHost::LastFault();
  return problems;
}

}  // namespace reliability
