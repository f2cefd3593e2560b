// Starts beside many commands alive: a command of the selection-driven base started by name in an
// editor whose default is the host's Select, with n others of its kind alive there, then
// cancelled, and the state read as a served session reads it after each statement (the number of
// commands alive and the first nine). The baseline is the same start in an editor where nothing
// else lives: the work of a start must not grow with the commands alive.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchCases.h"
#include "BenchPerElement.h"
#include "BenchRatioReporter.h"
#include "VORCommand.h"
#include "VORCommandDictionary.h"
#include "VORCommandEngine.h"
#include "VORCommandSelector.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"
#include "VORImmCmdBase.h"

namespace {

// A selection command that stays until it is cancelled (no panel, no hand-over awaited here).
class BenchAliveCommand : public VORImmCmdBase {
 public:
  BenchAliveCommand() : VORImmCmdBase(VORString("BenchAlive")) {}
  static VORBaseUnknown* Create(void*) { return new BenchAliveCommand; }

 protected:
  HRESULT CreatePanel() override { return S_OK; }
};

// The commands of that name alive in the editor, oldest first.
std::vector<long> AliveIn(VORFrmEditor* editor) {
  std::vector<long> ids;
  for (int i = 0; i < VORCommandEngine::AliveCount(); ++i) {
    VORCommand* c = VORCommandEngine::Alive(i);
    if (c && c->GetEditor() == editor && c->GetName() == "BenchAlive")
      ids.push_back(c->GetCommandId());
  }
  return ids;
}

// The editor of the case, current, with exactly n commands of the kind alive in it; null on
// failure.
VORFrmEditor* EditorWithAlive(const char* name, long n) {
  VORFrmEditor* editor = VORHostInput::FindEditor(name);
  if (!editor) editor = VORHostInput::OpenEditor(name, "Select");
  if (!editor) return nullptr;
  VORHostInput::SetCurrentEditor(editor);
  std::vector<long> alive = AliveIn(editor);
  for (long i = static_cast<long>(alive.size()); i < n; ++i)
    VORHostInput::StartCommand("BenchAlive", nullptr);
  for (long i = n; i < static_cast<long>(alive.size()); ++i)
    VORHostInput::CancelCommand(alive[static_cast<std::size_t>(i)]);
  return static_cast<long>(AliveIn(editor).size()) == n ? editor : nullptr;
}

// One start, its cancel and two readings of the state, as a served statement costs them.
void StartAndCancel() {
  const int before = VORCommandEngine::AliveCount();
  VORHostInput::StartCommand("BenchAlive", nullptr);
  for (int i = 0; i < 9; ++i) benchmark::DoNotOptimize(VORCommandEngine::Alive(i));
  benchmark::DoNotOptimize(VORCommandEngine::AliveCount());
  // The newest of its kind: the Select that came back after the sign-on command is newer.
  for (int i = VORCommandEngine::AliveCount() - 1, seen = 0; i >= 0 && seen < 4; --i, ++seen) {
    VORCommand* c = VORCommandEngine::Alive(i);
    if (c && c->GetName() == "BenchAlive") {
      VORHostInput::CancelCommand(c->GetCommandId());
      break;
    }
  }
  for (int i = 0; i < 9; ++i) benchmark::DoNotOptimize(VORCommandEngine::Alive(i));
  benchmark::DoNotOptimize(VORCommandEngine::AliveCount() - before);
}

void RunStarts(benchmark::State& state, const char* editorName, long alive) {
  VORFrmEditor* editor = EditorWithAlive(editorName, alive);
  if (!editor) {
    state.SkipWithError("the commands alive could not be set up");
    return;
  }
  const int aliveBefore = VORCommandEngine::AliveCount();
  StartAndCancel();
  if (VORCommandEngine::AliveCount() != aliveBefore) state.SkipWithError("a start was left alive");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) StartAndCancel();
  BenchReportPerElement(state, 1, counts0);
  if (VORCommandEngine::AliveCount() != aliveBefore) state.SkipWithError("a start was left alive");
}

}  // namespace

void RegisterManyAliveBenchmarks() {
  VORCommandDictionary::Register("BenchAlive", &BenchAliveCommand::Create);
  // A start beside 3 * 10^4 commands alive costs at most 1.5 times one beside 500.
  BenchRatioReporter::SetGoal("StartWithAlive", 1.5, 1.5);
  for (long n : {500L, 1000L, 10000L, 30000L}) {
    const std::string name = "StartWithAlive/" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/lib").c_str(),
                                 [n](benchmark::State& s) { RunStarts(s, "bench-alive", n); });
    benchmark::RegisterBenchmark((name + "/base").c_str(),
                                 [](benchmark::State& s) { RunStarts(s, "bench-alive-none", 0); });
  }
}

void ReleaseManyAliveBenchmarks() {
  for (const char* editor : {"bench-alive", "bench-alive-none"})
    VORHostInput::CloseEditor(VORHostInput::FindEditor(editor));
}
