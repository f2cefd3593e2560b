#ifndef VORStepProgress_h
#define VORStepProgress_h

#include <Message_ProgressIndicator.hxx>

#include "VORStepImport.h"

// Open CASCADE's progress, passed on to an importer's caller as a share done and a phase.
class VORStepProgress : public Message_ProgressIndicator {
 public:
  VORStepProgress(VORStepImport::ProgressFunction function, void* context, const char* phase)
      : _function(function), _context(context), _phase(phase) {}

  void Report(double done) const {
    if (_function) _function(_context, done, _phase);
  }
  // A new phase begins (phase: a static string), reported at once.
  void Phase(const char* phase, double done) {
    _phase = phase;
    Report(done);
  }

 protected:
  void Show(const Message_ProgressScope& scope, const Standard_Boolean isForce) override;

 private:
  VORStepImport::ProgressFunction _function;
  void* _context;
  const char* _phase;
};

#endif
