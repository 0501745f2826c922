# Include roots. No library exports the repository's root: each one exports a
# folder of its own in the build tree, build/include/<target>/<prefix>/, that
# holds links to its public headers only (the *.h files of its folder). So an
# include string stays "foundation/Alloc.h" or "console/ee/Kernel.h", and a
# header of a library that a target does not link is a compile error. The
# headers of a folder's internal/ subfolder go to a second root,
# build/include/<target>_internal/, which the library itself and the targets
# that link <target>_internal see (the console's libraries and tests only).
# Links are made at configure time; a new or removed header reconfigures.

# vx_include_root(var target dir prefix): fills the root of
# `target` with links to dir's headers under prefix; sets var to the root.
# A big module's family sub-folders (FAMILIES a b ...) keep their headers
# under the family's name: "world/creatures/Creature.h".
function(vx_include_root var target dir prefix)
  cmake_parse_arguments(R "" "" "FAMILIES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(sub "" ${R_FAMILIES})
    if(sub STREQUAL "")
      set(from ${dir})
      set(to ${root}/${prefix})
    else()
      set(from ${dir}/${sub})
      set(to ${root}/${prefix}/${sub})
    endif()
    file(GLOB hdrs CONFIGURE_DEPENDS ${from}/*.h)
    file(MAKE_DIRECTORY ${to})
    foreach(h ${hdrs})
      get_filename_component(n ${h} NAME)
      file(CREATE_LINK ${h} ${to}/${n} SYMBOLIC)
    endforeach()
  endforeach()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# vx_module(name DIR dir PREFIX prefix [FAMILIES ...] [DEPS ...]
# [PRIVATE_DEPS ...]): one static library per module folder, built from every
# source in that folder and in its family sub-folders, exporting the public
# headers as "<prefix>/<file>.h" and "<prefix>/<family>/<file>.h".
# PRIVATE_DEPS are for what only the library's own sources include (another
# console library's internals).
function(vx_module name)
  cmake_parse_arguments(M "" "DIR;PREFIX" "FAMILIES;DEPS;PRIVATE_DEPS" ${ARGN})
  get_filename_component(dir ${M_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(fam ${M_FAMILIES})
    file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/${fam}/*.cpp ${dir}/${fam}/*.c)
    list(APPEND srcs ${fsrcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # a folder whose sources are still to come
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} ${M_DEPS})
  if(M_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${M_PRIVATE_DEPS})
  endif()
  vx_include_root(root ${name} ${dir} ${M_PREFIX} FAMILIES ${M_FAMILIES})
  target_include_directories(${name} ${scope} ${root})
  if(IS_DIRECTORY ${dir}/internal)
    vx_include_root(iroot ${name}_internal ${dir}/internal ${M_PREFIX}/internal)
    add_library(${name}_internal INTERFACE)
    target_include_directories(${name}_internal INTERFACE ${iroot})
    if(srcs)
      target_include_directories(${name} PRIVATE ${iroot})
    endif()
  endif()
endfunction()

# vx_test_area(name LABEL label DIRS dirs... DEPS libs... [SHARDS n] [PER_CASE]
# [WORKING_DIRECTORY dir] [EXCLUDE patterns...]): one GoogleTest executable
# per area. CTest runs it whole (or in n shards that run side by side,
# name-0 .. name-<n-1>), its cases shuffled (cmake/RunTests.cmake:
# VX_TEST_SEED fixes the order), and each death test (suites named
# *DeathTest) in a process of its own, found when CTest runs. A PER_CASE area
# (program boots) runs every case in a process of its own. Cases matching an
# EXCLUDE pattern are left to CTest tests of their own. Tests run in the
# build folder unless another is given.
set(VX_RUN_TESTS ${CMAKE_CURRENT_LIST_DIR}/RunTests.cmake)
# vx_test_pch(target): a test executable's sources start from the headers
# test_support precompiles (tests/CMakeLists.txt), where it does.
function(vx_test_pch target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} REUSE_FROM test_support)
  endif()
endfunction()
function(vx_test_area name)
  cmake_parse_arguments(T "PER_CASE" "LABEL;SHARDS;WORKING_DIRECTORY" "DIRS;DEPS;PROPERTIES;EXCLUDE" ${ARGN})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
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
  vx_test_pch(${name})
  set(per_case_filter "*DeathTest.*")
  if(T_PER_CASE)
    set(per_case_filter "*")
  else()
    if(NOT T_SHARDS)
      set(T_SHARDS 1)
    endif()
    set(excluded ${per_case_filter})
    foreach(pattern ${T_EXCLUDE})
      string(APPEND excluded ":${pattern}")
    endforeach()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test ${name})
      if(T_SHARDS GREATER 1)
        set(test ${name}-${shard})
      endif()
      add_test(NAME ${test}
        COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DNAME=${test} "-DFILTER=-${excluded}"
                -DSHARD=${shard} -DSHARDS=${T_SHARDS} -P ${VX_RUN_TESTS}
        WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
      set_tests_properties(${test} PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
    endforeach()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER ${per_case_filter}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES})
endfunction()

# vx_iop_module(name OUTPUT_NAME file [PREFIX prefix] SOURCES ...): an IOP module, a
# position-independent shared object named as the console names its file
# ("discio.IRX"), linked against nothing of the console layer: the programs
# export the console layer's symbols to it. It sees the public headers of the
# console's core, IOP kernel, SIF and sound library, and its own folder's as
# "<its folder from the source root>/<file>.h" (the folder of its first
# source), or as "<prefix>/<file>.h" when PREFIX is given; the INTERFACE target <name>_headers exports that folder's headers
# (a server's protocol) to the EE side, tools and tests. Modules land in the build's modules folder.
function(vx_iop_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME;PREFIX" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    PREFIX "" SUFFIX ""
    OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  # The build's -fno-pie / -no-pie are for programs; a module is -fPIC.
  target_compile_options(${name} PRIVATE -fPIC)
  target_link_options(${name} PRIVATE -shared)
  list(GET M_SOURCES 0 first)
  get_filename_component(first ${first} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(dir ${first} DIRECTORY)
  file(RELATIVE_PATH prefix ${CMAKE_SOURCE_DIR} ${dir})
  if(M_PREFIX)
    set(prefix ${M_PREFIX})
  endif()
  vx_include_root(root ${name} ${dir} ${prefix})
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${root})
  foreach(lib console_core console_iop console_sif console_spu2 ${name}_headers)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# vx_exports_console(target): a program (or a library that programs link)
# exports the console layer's IOP side (kernel, SIF, file calls) to the IOP
# modules it loads, and the sound library: the archives are linked whole, and -rdynamic exports
# them. Raw archive files are used so that the same libraries may also be
# linked normally elsewhere in the target's graph.
function(vx_exports_console target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} console_sif console_iop console_spu2)
  target_link_options(${target} ${scope} -rdynamic
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:console_sif> $<TARGET_FILE:console_iop> $<TARGET_FILE:console_spu2> -Wl,--no-whole-archive")
endfunction()

# vx_exports_network(target): with vx_exports_console, for a program or test
# that loads the network module (Tarn.irx): the network device's inet calls
# are exported to it too.
function(vx_exports_network target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} console_net)
  target_link_options(${target} ${scope}
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:console_net> -Wl,--no-whole-archive")
endfunction()
