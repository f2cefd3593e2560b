#ifndef VORTestKit_h
#define VORTestKit_h

#include <initializer_list>
#include <string>
#include <vector>

#include "VORFillDictionary.h"
#include "VORTypes.h"

class VORBaseUnknown;
class VORCommand;
class VORFrmEditor;
class VORPathElement;

// Helpers to run the host headless in a test, for this project's tests and other modules' tests.
// Independent of any test framework; VORHostTest.h adds a GoogleTest fixture and matchers.
//
// A test starts with ResetHost and ends with CheckClean (or FinishAndCheck); between them it builds
// navigation objects (VORTestNavObject), paths, PLM types and editors with the helpers below and
// records the engine with VORTestEventRecorder.
class VORTestKit {
 public:
  // Resets the host (VORHost::Reset) and takes the live component count as the baseline.
  static void ResetHost();
  static long LiveBaseline();
  // Components alive now beyond the baseline.
  static long LeakedComponents();

  // Non-zero when the host caught no fault and no component beyond the baseline is alive; else 0,
  // with report (if not null) saying what is wrong. Commands and editors the host still owns count
  // as alive: use FinishAndCheck to let the host destroy them first.
  static int CheckClean(std::string* report);
  // Notes the faults, resets the host (which destroys its commands, editors and subscriptions),
  // then checks as CheckClean does: what is still alive was leaked by the test or by a command.
  static int FinishAndCheck(std::string* report);

  // "S_OK", "E_FAIL", or the value in hexadecimal, with "success"/"failure" for other codes.
  static std::string ResultName(HRESULT result);

  // PLM types in the host's registry: a core type with its value (any int, also outside the six
  // core types), or a type that is not a core type. E_FAIL for a null or empty name.
  static HRESULT DeclareCoreType(const char* typeName, int coreTypeValue);
  static HRESULT DeclareType(const char* typeName);

  // A path of rootToLeaf (null entries skipped), with one reference for the caller; null when the
  // host allocator fails. The path holds its own references on the objects.
  static VORPathElement* MakePath(std::initializer_list<VORBaseUnknown*> rootToLeaf);
  static VORPathElement* MakePath(const std::vector<VORBaseUnknown*>& rootToLeaf);

  // Registers a factory under key for this test (gone at the next reset).
  static void RegisterCommand(const char* key, VORCommandFactory factory);

  // Opens an editor, current from now on, whose default command is defaultCommand (null: none),
  // and, when focusedCommand is not null, starts that command in it. The editor is borrowed
  // (the host owns it); null for a null name.
  static VORFrmEditor* OpenEditor(const char* name, const char* defaultCommand,
                                  const char* focusedCommand = nullptr);
  // Starts the command registered under name in the current editor and gives the command that
  // holds the focus afterwards, borrowed (the engine owns it); null when the start failed or no
  // command holds the focus.
  static VORCommand* StartFocusedCommand(const char* name, void* argument = nullptr);
  // The command holding the focus of editor (null: the current editor), borrowed; null when none.
  static VORCommand* FocusedCommand(VORFrmEditor* editor = nullptr);
};

#endif
