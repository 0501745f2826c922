# Runs a test executable whole, twice over in one process, its cases in a
# shuffled order each time, so that a test that leans on what another left
# behind, or that leaves something behind for its own next run, shows up:
#   cmake -DEXE=<program> -DNAME=<CTest name> -DFILTER=<gtest filter>
#         [-DSHARD=<i> -DSHARDS=<n>] [-DREPEAT=<n>] -P RunTests.cmake
# REPEAT=1 runs it once: for a scenario of separate station processes,
# minutes of real time, whose stations start afresh every run anyway.
# With n > 1 it runs shard i of n (the cases are split before they are
# shuffled, so a seed gives each shard the same order every time).
# The seed is VX_TEST_SEED when set, else a new one each run; it is printed
# with the command that runs the same order again.
if(NOT "$ENV{VX_TEST_SEED}" STREQUAL "")
  set(seed "$ENV{VX_TEST_SEED}")
else()
  string(RANDOM LENGTH 5 ALPHABET 123456789 seed)
endif()
set(again "VX_TEST_SEED=${seed} ctest -R '^${NAME}$' --output-on-failure")
message("${NAME}: cases shuffled with seed ${seed}; the same order again: ${again}")
if(SHARDS GREATER 1)
  set(ENV{GTEST_TOTAL_SHARDS} ${SHARDS})
  set(ENV{GTEST_SHARD_INDEX} ${SHARD})
endif()
if(NOT REPEAT)
  set(REPEAT 2)
endif()
execute_process(COMMAND "${EXE}" --gtest_shuffle --gtest_random_seed=${seed} --gtest_repeat=${REPEAT}
                        "--gtest_filter=${FILTER}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} failed (${rc}) with seed ${seed}; the same order again: ${again}")
endif()
