# Helpers that give every subsystem folder the same shape: one library target
# per folder, built from the folder's own sources, and one test binary per
# mirrored folder under tests/.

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
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
