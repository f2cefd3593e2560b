#ifndef VORPathElementAgent_h
#define VORPathElementAgent_h

#include "VORDialogAgent.h"
#include "VORGuid.h"
#include "VORHostExport.h"
#include "VORMetaClass.h"

class VORPathElement;
class VORSO;

// The flag CheckPath is given: where the path comes from.
const int VORPathFlagPick = 0;       // the user picked it: an acceptance valuates the agent
const int VORPathFlagSelection = 1;  // the editor's selection, offered on entry
// The user only points at it (a hover): the host asks whether the agent would take it, to
// outline it, and does nothing with the answer. A CheckPath must then change nothing.
const int VORPathFlagPreselection = 2;

// An acquisition agent for paths: it accepts a path when one of its objects implements one of the
// agent's element types, and is then valuated with that object (a single value) or, for a
// multi-acquisition from the selection, with the set of accepted paths.
class VORHOST_API VORPathElementAgent : public VORDialogAgent {
 public:
  // elementType is an interface name (see VORInterfaceRegistry); an unknown or null name adds no
  // element type.
  VORPathElementAgent(const VORString& identifier, const char* elementType,
                      VORDialogBehavior behavior = 0);
  ~VORPathElementAgent() override;

  VOR_DECLARE_META_CLASS();

  // Also accept objects of this class or interface id.
  void AddElementType(const GUID& classId);
  int GetElementTypeCount() const;

  // The base check: path itself (borrowed) when one of its objects implements an element type,
  // else null; null for a null path. The flag says where the path comes from (VORPathFlagPick,
  // VORPathFlagSelection, VORPathFlagPreselection); the base does not use it. Does not valuate the
  // agent and leaves the cursor alone.
  virtual VORPathElement* CheckPath(VORPathElement* path, int flag);

  // The single value: the object (not the interface) of the accepted path, nearest the leaf, that
  // implements an element type; borrowed; null when there is none.
  VORBaseUnknown* GetElementValue() const;
  // The set of accepted paths of a multi-acquisition, borrowed; null when there is none.
  VORSO* GetListOfValues() const;

  // Offers path as the engine does: CheckPath, and on acceptance the agent is valuated with the
  // accepted path's value (the object nearest the leaf implementing an element type; the leaf
  // when a derived CheckPath accepted a path without one). Gives 1 when accepted, 0 when refused
  // or for a null path. Reports PathAccepted or PathRefused.
  int OfferPath(VORPathElement* path, int flag);
  // Valuates the agent with a value / with a set of paths, as an acquisition would: the agent
  // takes a reference of its own on value, or on the set itself (not a copy), and drops the
  // previous valuation. Null is ignored. For the engine and for tests that need a valuation.
  void ValuateWithValue(VORBaseUnknown* value);
  void ValuateWithSet(VORSO* paths);

  // Forgets the valuation and releases the value or set.
  void InitializeAcquisition() override;
  // index 0 (or lower): "VORPathElementAgent"; higher: VORDialogAgent's answer for index - 1.
  const char* GetResourceFilename(int index) const override;

  struct PathData;  // host-internal
  PathData* GetPathData() const { return _path; }

 private:
  PathData* _path;
};

#endif
