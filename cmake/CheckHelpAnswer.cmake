# Runs PROGRAM with ARGS (arguments separated by '|') in an empty folder WORK and checks that it
# answers with its usage: exit status 0, EXPECT in its standard output, nothing written into the
# folder. Run by the tests that quivane_add_help_test declares.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${arguments}
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 60)
file(GLOB written RELATIVE "${WORK}" "${WORK}/*" "${WORK}/.*")
file(REMOVE_RECURSE "${WORK}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}\n${output}\n${errors}")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no '${EXPECT}' in the output:\n${output}\n${errors}")
endif()
if(written)
  message(FATAL_ERROR "wrote ${written} into the folder it ran in")
endif()
