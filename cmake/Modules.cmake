# vx_module(name DIR dir [DEPS ...]): one static library per module folder,
# built from every source in that folder.
function(vx_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;INCLUDES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # a folder whose sources are still to come
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} ${M_DEPS})
  if(M_INCLUDES)
    target_include_directories(${name} ${scope} ${M_INCLUDES})
  endif()
endfunction()

# vx_test_area(name LABEL label DIRS dirs... DEPS libs... [SHARDS n] [PER_CASE]):
# one GoogleTest executable per area. CTest runs it whole (or in n shards that
# run side by side, name-0 .. name-<n-1>), its cases shuffled
# (cmake/RunTests.cmake: VX_TEST_SEED fixes the order), and each death test
# (suites named *DeathTest) in a process of its own, found when CTest runs. A
# PER_CASE area (program boots) runs every case in a process of its own.
set(VX_RUN_TESTS ${CMAKE_CURRENT_LIST_DIR}/RunTests.cmake)
function(vx_test_area name)
  cmake_parse_arguments(T "PER_CASE" "LABEL;SHARDS" "DIRS;DEPS;PROPERTIES" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()  # an area whose tests are still to come
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} test_support GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(per_case_filter "*DeathTest.*")
  if(T_PER_CASE)
    set(per_case_filter "*")
  else()
    if(NOT T_SHARDS)
      set(T_SHARDS 1)
    endif()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test ${name})
      if(T_SHARDS GREATER 1)
        set(test ${name}-${shard})
      endif()
      add_test(NAME ${test}
        COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DNAME=${test} "-DFILTER=-${per_case_filter}"
                -DSHARD=${shard} -DSHARDS=${T_SHARDS} -P ${VX_RUN_TESTS}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${test} PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
    endforeach()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER ${per_case_filter}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
endfunction()

# vx_iop_module(name OUTPUT_NAME file SOURCES ... [INCLUDES ...]): an IOP
# module, a position-independent shared object named as the console names its
# file ("discio.IRX"), linked against nothing of the console layer: the
# programs export the console layer's symbols to it. Modules land in the
# build's modules folder.
function(vx_iop_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    PREFIX "" SUFFIX ""
    OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  # The build's -fno-pie / -no-pie are for programs; a module is -fPIC.
  target_compile_options(${name} PRIVATE -fPIC)
  target_link_options(${name} PRIVATE -shared)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${M_INCLUDES})
endfunction()

# vx_exports_console(target): a program (or a library that programs link)
# exports the console layer's IOP side (kernel, SIF, file calls) to the IOP
# modules it loads: both archives are linked whole, and -rdynamic exports
# them. Raw archive files are used so that the same libraries may also be
# linked normally elsewhere in the target's graph.
function(vx_exports_console target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} console_sif console_iop)
  target_link_options(${target} ${scope} -rdynamic
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:console_sif> $<TARGET_FILE:console_iop> -Wl,--no-whole-archive")
endfunction()
