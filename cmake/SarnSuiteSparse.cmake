# SuiteSparse for the crash phase's sparse direct solves (AMD, COLAMD,
# CHOLMOD, UMFPACK): the imported target SarnSuiteSparse::SuiteSparse, with
# the headers (in an include folder of their own on Debian,
# /usr/include/suitesparse, or directly in an include folder elsewhere) and
# the libraries, SuiteSparse_config last. Fails the configuration when one
# is missing (Debian: libsuitesparse-dev). The installed package reads this
# file too, to give its targets the same libraries.
if(TARGET SarnSuiteSparse::SuiteSparse)
  return()
endif()
set(SARN_SUITESPARSE_HINTS $ENV{SUITESPARSE_ROOT} /usr/local /usr)
find_path(SARN_SUITESPARSE_INCLUDE_DIR cholmod.h
  HINTS ${SARN_SUITESPARSE_HINTS}
  PATH_SUFFIXES include/suitesparse suitesparse include)
set(SARN_SUITESPARSE_LIBRARIES "")
foreach(component umfpack cholmod amd colamd camd ccolamd suitesparseconfig)
  find_library(SARN_SUITESPARSE_${component}_LIBRARY ${component}
    HINTS ${SARN_SUITESPARSE_HINTS} PATH_SUFFIXES lib lib64)
  if(NOT SARN_SUITESPARSE_${component}_LIBRARY)
    # camd and ccolamd are CHOLMOD's own dependencies: only where it has them.
    if(component STREQUAL "camd" OR component STREQUAL "ccolamd")
      continue()
    endif()
    message(FATAL_ERROR "SuiteSparse library ${component} not found "
                        "(Debian: apt-get install libsuitesparse-dev)")
  endif()
  list(APPEND SARN_SUITESPARSE_LIBRARIES ${SARN_SUITESPARSE_${component}_LIBRARY})
endforeach()
foreach(header cholmod.h umfpack.h amd.h)
  if(NOT SARN_SUITESPARSE_INCLUDE_DIR OR NOT EXISTS ${SARN_SUITESPARSE_INCLUDE_DIR}/${header})
    message(FATAL_ERROR "SuiteSparse header ${header} not found "
                        "(Debian: apt-get install libsuitesparse-dev)")
  endif()
endforeach()
add_library(SarnSuiteSparse::SuiteSparse INTERFACE IMPORTED)
set_target_properties(SarnSuiteSparse::SuiteSparse PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SARN_SUITESPARSE_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${SARN_SUITESPARSE_LIBRARIES}")
message(STATUS "SuiteSparse: ${SARN_SUITESPARSE_INCLUDE_DIR}")
