# Installation and the CMake package that other modules find with find_package(VORImmZEPGenCmd).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VORImmZEPGenCmd)

set_target_properties(VORHost PROPERTIES EXPORT_NAME Host)
set_target_properties(VORImmZEPGenCmd PROPERTIES EXPORT_NAME VORImmZEPGenCmd
  INSTALL_RPATH "\$ORIGIN")
set(VOR_INSTALL_TARGETS VORHost VORImmZEPGenCmd)
if(TARGET VORHostTestKit)
  set_target_properties(VORHostTestKit PROPERTIES EXPORT_NAME HostTestKit)
  list(APPEND VOR_INSTALL_TARGETS VORHostTestKit)
endif()
if(TARGET VORHostStep)
  set_target_properties(VORHostStep PROPERTIES EXPORT_NAME Step INSTALL_RPATH "\$ORIGIN")
  list(APPEND VOR_INSTALL_TARGETS VORHostStep)
  install(FILES ${PROJECT_SOURCE_DIR}/host/step/VORStepImport.h
    ${PROJECT_SOURCE_DIR}/host/step/VORStepExport.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VORImmZEPGenCmd/step)
  # The writer of small assemblies is the test kit's, for other modules' tests.
  set_target_properties(VORHostStepTestKit PROPERTIES EXPORT_NAME StepTestKit
    INSTALL_RPATH "\$ORIGIN")
  list(APPEND VOR_INSTALL_TARGETS VORHostStepTestKit)
  install(FILES ${PROJECT_SOURCE_DIR}/host/testkit/step/VORStepAssemblyWriter.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VORImmZEPGenCmd/testkit)
endif()

install(TARGETS ${VOR_INSTALL_TARGETS} EXPORT VORImmZEPGenCmdTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# vorhost is exported too (VORImmZEPGenCmd::vorhost): other modules run their sessions with it.
if(TARGET vorhost)
  set_target_properties(vorhost PROPERTIES INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
    EXPORT_NAME vorhost)
  install(TARGETS vorhost EXPORT VORImmZEPGenCmdTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The host's layers install into one flat folder, so that modules keep including by plain name.
foreach(layer ${VOR_HOST_LAYERS})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/${layer}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VORImmZEPGenCmd/host FILES_MATCHING PATTERN "*.h"
    PATTERN internal EXCLUDE)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/testkit/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VORImmZEPGenCmd/testkit FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/VORImmZEPNavBaseUI/interfaces/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/VORImmZEPGenCmd FILES_MATCHING PATTERN "*.h")

# What a module's author reads beside the package: the session language and serve, the template
# of a new module, and the sample module (commands of each road and a panel) to copy from.
install(FILES ${PROJECT_SOURCE_DIR}/docs/sessions.md ${PROJECT_SOURCE_DIR}/docs/serve.md
  ${PROJECT_SOURCE_DIR}/docs/serve.png ${PROJECT_SOURCE_DIR}/docs/serve-reload.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/new-module ${PROJECT_SOURCE_DIR}/examples/module
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples PATTERN build EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(EXPORT VORImmZEPGenCmdTargets NAMESPACE VORImmZEPGenCmd:: DESTINATION ${VOR_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VORImmZEPGenCmdConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VORImmZEPGenCmdConfig.cmake INSTALL_DESTINATION ${VOR_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VORImmZEPGenCmdConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VORImmZEPGenCmdConfig.cmake
  ${PROJECT_BINARY_DIR}/VORImmZEPGenCmdConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/VORImmZEPGenCmdModules.cmake DESTINATION ${VOR_PACKAGE_DIR})
