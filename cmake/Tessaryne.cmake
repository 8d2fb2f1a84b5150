# Helpers that give every subsystem folder the same shape: one library target
# per folder, built from the folder's own sources, and one test binary per
# mirrored folder under tests/.

# Floors of the layers, by folder. A library links only libraries of its own
# floor or below: no arrow runs back up. The longest prefix of a folder's
# path names its floor, so a new folder stands on its parent's; a folder
# outside the table is an error until it is given one. The GUI kit is a base
# of its own: it links only itself and vorx/, and the science below the
# application (floors 0 to 4) cannot reach it. The simulation and the
# orientation stand side by side on the job's state; the job files, the
# integration and the refinement work on what both give.
set(TESS_FLOORS
  vorx 0
  laue/geometry 1  peaks 1  images 1
  laue/job 2
  laue 3  images/series 3
  laue/job_files 4  laue/integration 4  laue/refinement 4
  kit 5
  app 6
  view 7
  dialogs 8
  app/commands 9)
set(TESS_KIT_FLOOR 5)

# floor: the floor of the folder (an absolute path inside the project).
function(tess_floor_of_folder folder floor)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${folder}")
  set(best "")
  set(best_length -1)
  set(table ${TESS_FLOORS})
  list(LENGTH table n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET table ${i} prefix)
    list(GET table ${j} value)
    string(LENGTH "${prefix}" length)
    if((rel STREQUAL prefix OR rel MATCHES "^${prefix}/") AND length GREATER best_length)
      set(best ${value})
      set(best_length ${length})
    endif()
  endforeach()
  if(best STREQUAL "")
    message(FATAL_ERROR "${rel}: no floor of the layers is given for this folder (TESS_FLOORS in cmake/Tessaryne.cmake)")
  endif()
  set(${floor} ${best} PARENT_SCOPE)
endfunction()

# Checks every library made by tess_library against the floors of what it
# links; called once, when every folder has been read.
function(tess_check_layers)
  get_property(targets GLOBAL PROPERTY TESS_LAYERED_TARGETS)
  set(failures "")
  foreach(t IN LISTS targets)
    get_property(floor GLOBAL PROPERTY TESS_FLOOR_${t})
    get_property(deps GLOBAL PROPERTY TESS_DEPS_${t})
    foreach(dep IN LISTS deps)
      get_property(dep_floor GLOBAL PROPERTY TESS_FLOOR_${dep} SET)
      if(NOT dep_floor)
        continue()  # not a library of the tree: a system or imported one
      endif()
      get_property(dep_floor GLOBAL PROPERTY TESS_FLOOR_${dep})
      if(floor EQUAL TESS_KIT_FLOOR AND NOT dep_floor EQUAL TESS_KIT_FLOOR AND NOT dep MATCHES "^vorx_")
        string(APPEND failures "\n  ${t} (the GUI kit) links ${dep}: the kit links only itself and vorx/")
      elseif(dep_floor GREATER floor)
        string(APPEND failures "\n  ${t} (floor ${floor}) links ${dep} (floor ${dep_floor}), a layer above it")
      endif()
    endforeach()
  endforeach()
  if(failures)
    message(FATAL_ERROR "Links that run up the layers:${failures}")
  endif()
endfunction()

# tess_library(<name> [DEPS <targets>...] [SYSTEM_DEPS <libs>...])
# Builds a static library from the *.cpp files of the current source folder.
# A folder with no sources yet gives an interface target, so dependants link.
function(tess_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS" ${ARGN})
  if(name MATCHES "^vorx_")
    foreach(dep IN LISTS ARG_DEPS)
      if(NOT dep MATCHES "^vorx_")
        message(FATAL_ERROR "${name}: the library layer links nothing outside vorx/ (asked for ${dep})")
      endif()
    endforeach()
  endif()
  tess_floor_of_folder("${CMAKE_CURRENT_SOURCE_DIR}" floor)
  set_property(GLOBAL APPEND PROPERTY TESS_LAYERED_TARGETS ${name})
  set_property(GLOBAL PROPERTY TESS_FLOOR_${name} ${floor})
  set_property(GLOBAL PROPERTY TESS_DEPS_${name} ${ARG_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  endif()
endfunction()

# tess_test(<name> DEPS <targets>...)
# One GoogleTest binary from the *.cpp files of the current folder under tests/.
# TESS_SOURCE_DIR lets a test find its fixtures; TESS_BINARY_DIR is scratch space.
function(tess_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESS_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TESS_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 300)
endfunction()

# tess_bench(<name> DEPS <targets>...)
# Google Benchmark binary from the *.cpp files of the current folder under bench/.
function(tess_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} bench_limit benchmark::benchmark benchmark::benchmark_main)
endfunction()
