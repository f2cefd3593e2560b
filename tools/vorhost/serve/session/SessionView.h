#ifndef SessionView_h
#define SessionView_h

#include <cstddef>
#include <string>
#include <vector>

class SessionExecutor;
class VORCommand;

// What a served session shows of the host at one moment, read in one place: the state the page
// gets and the expectations the journal writes after a statement are made of the same reading.
// Host thread only.
struct SessionView {
  struct Alive {
    std::string name;
    long id;
    bool focused;
  };

  // executor: borrowed, for the names it gave paths. The selection's names are read up to
  // selectionLimit of them (its size whole); the commands alive are read when there are at most
  // namedCommands of them, else only counted: after every statement of a session of 10^4
  // commands, only what is written is read.
  static SessionView Read(SessionExecutor* executor,
                          std::size_t selectionLimit = static_cast<std::size_t>(-1),
                          std::size_t namedCommands = static_cast<std::size_t>(-1));

  bool hasEditor = false;
  std::string editor;
  VORCommand* focused = nullptr;  // borrowed; null when nothing has the focus
  std::string focus;
  bool hasDefault = false;
  std::string defaultCommand;
  int selectionSize = 0;
  std::vector<std::string> selection;  // path names, "" for one the session cannot name
  int aliveCount = 0;
  std::vector<Alive> commands;  // in the engine's order; empty when only counted
};

#endif
