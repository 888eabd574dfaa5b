# SPDX-License-Identifier: MIT
# The short fuzzing run of a test pass: from the seed corpus, at most 200 000 inputs or 20
# seconds, new inputs kept in a scratch directory that starts empty each time.
#   cmake -DFUZZER=... -DSCRATCH=... -DCORPUS=... -DDICTIONARY=... -P ShortRun.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(
  COMMAND ${FUZZER} -runs=200000 -max_total_time=20 -max_len=65536 -rss_limit_mb=2048 -seed=1
    -dict=${DICTIONARY} -artifact_prefix=${SCRATCH}/ ${SCRATCH} ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (status ${status}); the input is in ${SCRATCH}")
endif()
