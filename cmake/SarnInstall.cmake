# Installation of the library as a CMake package:
#
#   sarn_install_library(<layer>...)
#
# installs the static library of each layer (exported as sarn::sarn_<layer>)
# and the whole-library target sarn (sarn::sarn), the headers of the layers'
# folders (the *_internal.hpp ones are the modules' own and stay behind)
# under include/sarn/<folder>, the generated version header, and the
# package files that find_package(sarn) reads (lib/cmake/sarn). The
# plug-ins install themselves (gateway/CMakeLists.txt).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SARN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sarn)
set(SARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sarn)

function(sarn_install_library)
  set(targets sarn)
  foreach(layer ${ARGN})
    get_property(target GLOBAL PROPERTY SARN_LAYER_${layer}_TARGET)
    get_property(folders GLOBAL PROPERTY SARN_LAYER_${layer}_FOLDERS)
    list(APPEND targets ${target})
    foreach(folder ${folders})
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.hpp)
      list(FILTER headers EXCLUDE REGEX "_internal\\.hpp$")
      install(FILES ${headers} DESTINATION ${SARN_INSTALL_INCLUDEDIR}/${folder})
    endforeach()
  endforeach()
  install(TARGETS ${targets} EXPORT sarnTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${SARN_INSTALL_INCLUDEDIR})
  install(FILES ${SARN_GENERATED_INCLUDE_DIR}/solver/SarnVersion.hpp
    DESTINATION ${SARN_INSTALL_INCLUDEDIR}/solver)
  install(EXPORT sarnTargets NAMESPACE sarn:: DESTINATION ${SARN_INSTALL_CMAKEDIR})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/sarnConfig.cmake.in
    ${CMAKE_BINARY_DIR}/sarnConfig.cmake INSTALL_DESTINATION ${SARN_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/sarnConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/sarnConfig.cmake ${CMAKE_BINARY_DIR}/sarnConfigVersion.cmake
    ${CMAKE_SOURCE_DIR}/cmake/SarnSuiteSparse.cmake DESTINATION ${SARN_INSTALL_CMAKEDIR})
endfunction()
