# What a command module needs, from the package: a loadable module with the host's build
# options, and its sessions as CTest tests. Included by the package's config file, and by this
# project's own build, so that its sample module uses them as any other module does.
#
#   vor_add_module(NAME SOURCES source... [LINK target...])
#   vorhost_add_sessions(TARGET module SESSIONS file-or-glob... [MODULES module...]
#                        [MODELS_DIR folder] [LABELS label...])
include_guard(GLOBAL)

# A shared library that vorhost (or the host) loads as a command module:
#   -fno-exceptions          the host's style: result codes and null pointers, no exceptions;
#   -fno-gnu-unique (GCC)    a unique symbol of the standard library that the module defines
#                            first would keep it in memory for good once loaded, and a reload
#                            would not run its load-time objects (its dictionary entries) again;
#   -Wl,--no-undefined       a symbol missing at link time is an error now, not at load;
#   hidden visibility        only what VOR_MODULE_API marks (the factories) is exported.
function(vor_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINK")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vor_add_module(${name}): expected SOURCES")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE VORImmZEPGenCmd::VORImmZEPGenCmd VORImmZEPGenCmd::Host
    ${ARG_LINK})
  target_compile_features(${name} PRIVATE cxx_std_17)
  target_compile_options(${name} PRIVATE -fno-exceptions)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON INSTALL_RPATH "\$ORIGIN")
endfunction()

# One CTest test per session, named TARGET.session.STEM, run as 'vorhost --check' with the
# plug-in and the module TARGET loaded from where they were built (then each of MODULES: a
# target or a path). A session's relative models and modules are found beside the session;
# MODELS_DIR sets the folder the test runs in. What an import reads is kept in the build tree
# (test-cache/, as XDG_CACHE_HOME), never in the user's cache. Labelled 'vorhost-session' and
# each of LABELS.
function(vorhost_add_sessions)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;MODELS_DIR" "SESSIONS;MODULES;LABELS")
  if(NOT ARG_TARGET OR NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "vorhost_add_sessions: expected TARGET naming a module target")
  endif()
  if(NOT TARGET VORImmZEPGenCmd::vorhost)
    message(FATAL_ERROR "vorhost_add_sessions: the package has no vorhost (VORImmZEPGenCmd::vorhost)")
  endif()
  set(sessions "")
  foreach(pattern ${ARG_SESSIONS})
    if(NOT IS_ABSOLUTE "${pattern}")
      set(pattern "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
    endif()
    file(GLOB found CONFIGURE_DEPENDS "${pattern}")
    if(NOT found)
      message(FATAL_ERROR "vorhost_add_sessions(${ARG_TARGET}): no session matches ${pattern}")
    endif()
    list(APPEND sessions ${found})
  endforeach()
  list(REMOVE_DUPLICATES sessions)
  set(modules --module $<TARGET_FILE:VORImmZEPGenCmd::VORImmZEPGenCmd>
              --module $<TARGET_FILE:${ARG_TARGET}>)
  foreach(module ${ARG_MODULES})
    if(TARGET ${module})
      list(APPEND modules --module $<TARGET_FILE:${module}>)
    else()
      list(APPEND modules --module ${module})
    endif()
  endforeach()
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_MODELS_DIR)
    get_filename_component(folder "${ARG_MODELS_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  foreach(session ${sessions})
    get_filename_component(stem "${session}" NAME_WE)
    add_test(NAME ${ARG_TARGET}.session.${stem}
      COMMAND VORImmZEPGenCmd::vorhost ${modules} --check ${session}
      WORKING_DIRECTORY "${folder}")
    set_tests_properties(${ARG_TARGET}.session.${stem} PROPERTIES
      LABELS "vorhost-session;${ARG_LABELS}"
      ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
  endforeach()
endfunction()
