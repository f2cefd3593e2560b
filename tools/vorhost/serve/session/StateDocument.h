#ifndef StateDocument_h
#define StateDocument_h

#include <nlohmann/json_fwd.hpp>

#include <string>

class SessionExecutor;
class VORPathElement;
struct SessionView;

// The state of a served session as one JSON document, read from the host: the editors, the
// current one with its focus, default command and selection, the commands alive, the commands
// that can be started, the imported models, the paths the session declared, and the focused
// state command's graph with its current state. An import's tree is not in it (the page asks
// for it in pieces). Host thread only.
class StateDocument {
 public:
  // executor: borrowed, for the names it declared; allowLoad: the page may load modules;
  // models: the imports, an array of objects; starting: null once the session has started, else
  // what its start is doing ({"importing": [files]}).
  static std::string Build(SessionExecutor* executor, bool allowLoad, long version,
                           const nlohmann::ordered_json& models,
                           const nlohmann::ordered_json& starting);
  // The expect lines for the state after a statement, for the session's journal: the focus, the
  // selection (by its paths' names, within a few KiB of them, else by its size) and the commands
  // alive (by name up to eight, else by their number). From the same reading as Build.
  static std::string Expectations(SessionExecutor* executor);

  // The PLM core type of the descriptor nearest the leaf of path (0 PLMCoreReference ...), or -1
  // when it has none or it cannot be read: what an agent judges the path by.
  static int CoreTypeOf(VORPathElement* path);
};

#endif
