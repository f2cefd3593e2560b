/*
 * Drives a seeded sequence of random inputs and stops at the first problem. Each step makes one
 * input, then checks the invariants unless the input itself found a problem. Draws come from one
 * generator, so the order and number of Pick calls must stay the same for a seed to replay the
 * same run.
 */
#include "RelRandomRun.h"

#include <cstdlib>

#include "RelDefaultCommandModel.h"
#include "VORCommand.h"
#include "VORCommandEngine.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"

namespace reliability {

namespace {
long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  // Unset and empty both give the fallback, so an empty VOR_SEED means seed 1; text that is not a
  // number gives 0.
  if (!text || !*text) return fallback;
  return std::strtol(text, nullptr, 10);
}

const char* const kEditorNames[RelRandomRun::kEditorCount] = {"Alpha", "Beta", "Gamma"};

// The inputs that led to a problem are rarely older than this.
const size_t kTraceLength = 24;
}  // namespace

std::vector<unsigned> RelRandomRun::SeedsFromEnvironment() {
  if (std::getenv("VOR_SEED")) return {static_cast<unsigned>(EnvNumber("VOR_SEED", 1))};
  return {1, 2, 3, 4, 5, 6, 7, 8};
}

long RelRandomRun::StepsFromEnvironment(long fallback) {
  return EnvNumber("VOR_STEPS", fallback);
}

const char* RelRandomRun::EditorName(int which) {
  return kEditorNames[which];
}

RelRandomRun::RelRandomRun(unsigned seed, long steps) : _rng(seed), _seed(seed), _steps(steps) {}

void RelRandomRun::RunSteps() {
  // The increment also follows a failing step: a problem at step 5 leaves _step at 6, so
  // StepsDone() gives 5.
  for (_step = 1; _step <= _steps && _problem.empty(); ++_step) {
    DoRandomInput();
    if (_problem.empty()) CheckInvariants();
  }
}

void RelRandomRun::Trace(const std::string& line) {
  _trace.push_back("step " + std::to_string(_step) + ": " + line);
  // Counts lines, not steps: with one line a step, step 30 leaves steps 7 to 30.
  if (_trace.size() > kTraceLength) _trace.pop_front();
}

void RelRandomRun::Problem(const std::string& what) {
  // An empty text means no problem, so what must not be empty.
  if (!_problem.empty()) return;
  _problem = what;
  _problemStep = _step;
}

std::string RelRandomRun::ProblemReport() const {
  std::string trace;
  for (const std::string& line : _trace) trace += "  " + line + "\n";
  return "seed " + std::to_string(_seed) + ", step " + std::to_string(_problemStep) + ": " +
         _problem + "\nlast inputs:\n" + trace + "replay with VOR_SEED=" + std::to_string(_seed) +
         " VOR_STEPS=" + std::to_string(_steps);
}

void RelRandomRun::SwitchToOneOf(const std::vector<VORFrmEditor*>& editors) {
  // Pick divides by the size, which must therefore not be 0.
  if (editors.empty()) return;
  VORFrmEditor* e = editors[Pick(editors.size())];
  Trace(std::string("switch to ") + e->GetName().ConvertToChar());
  VORHostInput::SetCurrentEditor(e);
}

void RelRandomRun::SetRandomDefault(const char* const (&names)[4], RelDefaultCommandModel& model) {
  VORFrmEditor* e = VORFrmEditor::GetCurrentEditor();
  if (!e) return;
  const char* name = names[Pick(4)];
  Trace(std::string("set default ") + (name ? name : "(none)"));
  e->SetDefaultCommand(VORString(name));
  // The model learns the new default before Pump lets the host act on it, so it is up to date for
  // whatever the pump starts.
  model.SetDefault(e, RelDefaultCommandModel::FromHost(name, name == nullptr));
  VORCommandEngine::Pump();
}

std::vector<VORFrmEditor*> RelRandomRun::OpenEditors() {
  std::vector<VORFrmEditor*> editors;
  // Follows the fixed order of the names, so the same draw picks the same editor in a replay.
  for (const char* name : kEditorNames) {
    if (VORFrmEditor* e = VORHostInput::FindEditor(name)) editors.push_back(e);
  }
  return editors;
}

void RelRandomRun::CancelCommandsWithoutEditor() {
  // The limit of 100 rounds ends the loop even if a cancelled command stays alive.
  for (int round = 0; round < 100 && VORCommandEngine::AliveCount() > 0; ++round) {
    VORCommand* orphan = VORCommandEngine::Alive(0);
    if (!orphan || orphan->GetEditor()) break;
    orphan->Cancel(nullptr, nullptr);
    VORCommandEngine::Pump();
  }
}

}  // namespace reliability
