# Writes the completion script for one shell as the built shifterctl prints it:
#   cmake -DPROGRAM=<shifterctl> -DSHELL_NAME=<bash|zsh|fish> -DOUTPUT=<file> -P write_completion.cmake
execute_process(COMMAND ${PROGRAM} completion ${SHELL_NAME}
  OUTPUT_FILE ${OUTPUT}.new
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL_NAME} failed: ${result}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
