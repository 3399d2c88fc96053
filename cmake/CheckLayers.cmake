# Checks the includes of one layer's files (run with cmake -P by the build).
#
# Every include that names a header of the project must name one in the
# layer's own folders or in a layer below it (ALLOWED). Includes of headers
# outside the project (system, host and third-party headers) are not
# looked at. With ACYCLIC set, the layer's modules must not include each
# other in a cycle either: a module is a header and its sources (X.hpp,
# X.cpp, X_internal.hpp, and a source without a header of its own, such as
# XOne.cpp, belongs to the module whose header name is the longest start of
# its name), and it depends on every module of the layer whose header one
# of its files includes. On success the stamp file is written; otherwise
# the script lists every include that reaches up, or one cycle with the
# include behind each step, and fails, which fails the build.
#
# Variables (lists with "," between items): TARGET, ALLOWED, LAYER_FOLDERS
# (the folders of every layer), OTHER_FOLDERS (top folders that hold no
# layer), FILES, SOURCE_ROOT, STAMP, ACYCLIC (true or false).

cmake_minimum_required(VERSION 3.18)

foreach(var ALLOWED LAYER_FOLDERS OTHER_FOLDERS FILES)
  string(REPLACE "," ";" ${var} "${${var}}")
endforeach()

# The top folder of every project folder, to tell project includes from
# outside ones.
set(project_tops ${OTHER_FOLDERS})
foreach(folder ${LAYER_FOLDERS})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND project_tops ${top})
endforeach()
list(REMOVE_DUPLICATES project_tops)

# The module of a file (a path from the root without extension), given the
# headers of the layer: see above.
function(module_of shown headers out)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${shown}")
  string(REGEX REPLACE "_internal$" "" stem "${stem}")
  if(NOT shown MATCHES "\\.cpp$" OR "${stem}" IN_LIST headers)
    set(${out} ${stem} PARENT_SCOPE)
    return()
  endif()
  set(best ${stem})
  set(best_length 0)
  foreach(header ${headers})
    string(LENGTH "${header}" length)
    string(FIND "${stem}" "${header}" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${header})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The layer's headers as modules (paths from the root without extension).
set(headers "")
foreach(file ${FILES})
  if(file MATCHES "\\.(hpp|h)$" AND NOT file MATCHES "_internal\\.(hpp|h)$")
    file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
    string(REGEX REPLACE "\\.[^./]*$" "" stem "${shown}")
    list(APPEND headers ${stem})
  endif()
endforeach()

set(violations "")
set(modules "")
foreach(file ${FILES})
  file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
  module_of(${shown} "${headers}" from)
  list(APPEND modules ${from})
  string(MAKE_C_IDENTIFIER "${from}" from_id)
  get_filename_component(file_dir ${file} DIRECTORY)
  file(STRINGS ${file} lines)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(path ${CMAKE_MATCH_1})
    # A path relative to the including file: resolve it from the root.
    if(path MATCHES "^\\.\\.?/" OR NOT path MATCHES "/")
      if(EXISTS ${file_dir}/${path})
        get_filename_component(resolved ${file_dir}/${path} ABSOLUTE)
        file(RELATIVE_PATH path ${SOURCE_ROOT} ${resolved})
      elseif(NOT path MATCHES "/")
        continue()  # a header from outside the project
      endif()
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    string(REGEX REPLACE "/.*" "" top "${path}")
    if(NOT top IN_LIST project_tops)
      continue()  # a header from outside the project
    endif()
    if(folder IN_LIST ALLOWED)
      # An edge of the module graph: to another module of the layer.
      string(REGEX REPLACE "\\.[^./]*$" "" to "${path}")
      string(REGEX REPLACE "_internal$" "" to "${to}")
      if(ACYCLIC AND to IN_LIST headers AND NOT to STREQUAL from)
        string(MAKE_C_IDENTIFIER "${to}" to_id)
        list(APPEND edges_${from_id} ${to})
        if(NOT DEFINED why_${from_id}_${to_id})
          set(why_${from_id}_${to_id} "${shown}:${line_number}")
        endif()
      endif()
      continue()
    endif()
    if(folder IN_LIST LAYER_FOLDERS)
      set(why "the folder ${folder} is not below ${TARGET}")
    else()
      set(why "the folder ${folder} belongs to no library layer")
    endif()
    string(APPEND violations "  ${shown}:${line_number}: includes \"${path}\": ${why}\n")
  endforeach()
endforeach()

if(violations)
  string(REPLACE ";" ", " allowed_text "${ALLOWED}")
  message(FATAL_ERROR
    "Layer check of ${TARGET} failed: its files may include only the folders "
    "${allowed_text}.\n${violations}"
    "Move the code to the layer that owns what it needs, or reach the higher "
    "layer through a hook that it installs.")
endif()

# The modules that no cycle passes through are taken away, those that
# include only modules taken away already, until none is left or none can
# go: the ones left then lie on a cycle or lead into one.
if(ACYCLIC)
  list(REMOVE_DUPLICATES modules)
  set(left ${modules})
  set(progress TRUE)
  while(left AND progress)
    set(progress FALSE)
    foreach(module ${left})
      string(MAKE_C_IDENTIFIER "${module}" id)
      set(blocked FALSE)
      foreach(to IN LISTS edges_${id})
        if(to IN_LIST left)
          set(blocked TRUE)
          break()
        endif()
      endforeach()
      if(NOT blocked)
        list(REMOVE_ITEM left ${module})
        set(progress TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    # Walk from one of them along edges that stay among them until a module
    # comes round again: that stretch is a cycle.
    list(GET left 0 module)
    set(walk "")
    while(NOT module IN_LIST walk)
      list(APPEND walk ${module})
      string(MAKE_C_IDENTIFIER "${module}" id)
      foreach(to IN LISTS edges_${id})
        if(to IN_LIST left)
          set(module ${to})
          break()
        endif()
      endforeach()
    endwhile()
    list(FIND walk ${module} start)
    list(SUBLIST walk ${start} -1 cycle)
    list(APPEND cycle ${module})
    set(steps "")
    set(previous "")
    foreach(step ${cycle})
      if(previous)
        string(MAKE_C_IDENTIFIER "${previous}" a)
        string(MAKE_C_IDENTIFIER "${step}" b)
        string(APPEND steps "  ${previous} -> ${step} (${why_${a}_${b}})\n")
      endif()
      set(previous ${step})
    endforeach()
    string(REPLACE ";" " -> " path_text "${cycle}")
    message(FATAL_ERROR
      "Layer check of ${TARGET} failed: include cycle ${path_text}\n${steps}"
      "Move what the modules of the cycle share into a module below them, or "
      "let the lower one call the higher through a table or hook that the "
      "higher one fills.")
  endif()
endif()
file(WRITE ${STAMP} "checked\n")
