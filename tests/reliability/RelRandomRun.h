#ifndef RelRandomRun_h
#define RelRandomRun_h

#include <deque>
#include <random>
#include <string>
#include <vector>

class VORFrmEditor;

namespace reliability {

class RelDefaultCommandModel;

// What every seeded random lifecycle shares: the seeds and length taken from the environment, the
// random source that picks the inputs, the step loop, the first problem found and the last inputs
// that led to it, and the editors the inputs open, close and switch between. A run derives from it
// and supplies one random input and the checks that follow each step.
class RelRandomRun {
 public:
  // VOR_SEED=<n> replays one seed, else seeds 1 to 8; VOR_STEPS=<n> sets the steps per seed.
  static std::vector<unsigned> SeedsFromEnvironment();
  static long StepsFromEnvironment(long fallback);

  static constexpr int kEditorCount = 3;
  static const char* EditorName(int which);

  RelRandomRun(unsigned seed, long steps);
  virtual ~RelRandomRun() = default;
  RelRandomRun(const RelRandomRun&) = delete;
  RelRandomRun& operator=(const RelRandomRun&) = delete;

  long StepsDone() const { return _step - 1; }

 protected:
  // One random input, then the checks after it (only while no problem is known).
  virtual void DoRandomInput() = 0;
  virtual void CheckInvariants() = 0;
  // Runs the steps until the run's length or its first problem.
  void RunSteps();

  unsigned Pick(unsigned n) { return static_cast<unsigned>(_rng() % n); }
  void Trace(const std::string& line);
  // Keeps the first problem only: what follows it is usually its consequence.
  void Problem(const std::string& what);
  bool HasProblem() const { return !_problem.empty(); }
  // The failure message: the problem, its step, the last inputs and how to replay them.
  std::string ProblemReport() const;

  // Makes one of the editors current, at random (none when the list is empty).
  void SwitchToOneOf(const std::vector<VORFrmEditor*>& editors);
  // Gives the current editor, if any, one of the names as its default command, at random (null:
  // none), tells the model and lets the host act on it.
  void SetRandomDefault(const char* const (&names)[4], RelDefaultCommandModel& model);

  // The run's editors that are open now, borrowed.
  static std::vector<VORFrmEditor*> OpenEditors();
  // A command started while no editor was open belongs to none: no input reaches it, and only a
  // direct Cancel ends it.
  static void CancelCommandsWithoutEditor();

 private:
  std::mt19937 _rng;
  unsigned _seed;
  long _steps;
  long _step = 0;
  long _problemStep = 0;
  std::deque<std::string> _trace;
  std::string _problem;
};

}  // namespace reliability

#endif
