#ifndef VORModuleFactory_h
#define VORModuleFactory_h

#include <type_traits>

#include "VORBaseUnknown.h"
#include "VORFillDictionary.h"

// What a command module exports: its factories, and nothing else (it builds with hidden
// visibility, see vor_add_module).
#define VOR_MODULE_API __attribute__((visibility("default")))

// The factory of a command class: the host's allocator hands back null without constructing when
// memory is short, and the engine owns what it returns. A class constructed from the argument
// the command is started with gets it; one with a default constructor does not. vorhost's
// 'start NAME TEXT...' hands the text (its words joined by one blank) as a const char*, valid
// while the factory runs (copy what you keep); 'start NAME' hands null.
template <class Command>
VORBaseUnknown* VORNewCommand(void* argument) {
  if constexpr (std::is_constructible<Command, void*>::value)
    return new Command(argument);
  else
    return new Command();
}

// Registers Command by its class name while the module is loaded, with an exported factory
// fctCreate<Command> that the host can also find by name. At namespace scope, once per class:
//
//   VOR_COMMAND_FACTORY(MyPickCommand);
//
// 'start MyPickCommand' in a session then creates one.
#define VOR_COMMAND_FACTORY(Command)                                                  \
  extern "C" VOR_MODULE_API VORBaseUnknown* fctCreate##Command(void* argument) {      \
    return VORNewCommand<Command>(argument);                                          \
  }                                                                                   \
  static VORFillDictionary vorDictionaryEntryOf##Command(#Command, fctCreate##Command)

#endif
