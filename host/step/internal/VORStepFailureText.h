#ifndef VORStepFailureText_h
#define VORStepFailureText_h

#include <StepData_StepModel.hxx>
#include <string>

// What Open CASCADE's exceptions say ("gp_Dir() - input vector has zero norm") in the words of
// the file: what it holds that cannot be read and, where the model shows it, in which entity; the
// exception's own text after it.
class VORStepFailureText {
 public:
  // "it holds a direction of zero length (entity #12), which Open CASCADE refuses: gp_Dir() -
  // input vector has zero norm"; for a message it does not know, "Open CASCADE failed reading it:
  // MESSAGE". model may be null.
  static std::string Describe(const Handle(StepData_StepModel) & model, const char* message);
};

#endif
