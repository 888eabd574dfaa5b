# SPDX-License-Identifier: MIT
# Runs the generator into a scratch file and fails unless it matches the committed one.
execute_process(COMMAND ${GENERATOR} ${GENERATOR_ARGUMENTS} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_catalog failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} is not what make_catalog generates; "
                      "rebuild it with the regenerate_catalog target")
endif()
