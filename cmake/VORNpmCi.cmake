# npm ci into the build tree, once, from a folder's lock file: the JavaScript a build needs is
# installed at build time and never fetched at run time.
#
#   vor_npm_ci(SOURCE dir WORK dir STAMP out_var COMMENT text)
#
# SOURCE holds package.json and package-lock.json; they are copied into WORK, where npm ci runs.
# out_var is set to the file the command makes: depend on it.
include_guard(GLOBAL)

function(vor_npm_ci)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "SOURCE;WORK;STAMP;COMMENT" "")
  find_program(VOR_NPM npm REQUIRED)
  set(stamp ${ARG_WORK}/npm-ci.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_WORK}
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_SOURCE}/package.json ${ARG_SOURCE}/package-lock.json
            ${ARG_WORK}
    COMMAND ${VOR_NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${ARG_WORK}
    DEPENDS ${ARG_SOURCE}/package.json ${ARG_SOURCE}/package-lock.json
    COMMENT "${ARG_COMMENT}")
  set(${ARG_STAMP} ${stamp} PARENT_SCOPE)
endfunction()
