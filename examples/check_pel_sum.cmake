# Runs the example program and fails unless it exits with 0 and prints the
# lines that show what it is for.  With COMMITTED_PICTURE it also has the
# program draw its picture (model.svg in the working directory) and fails
# unless that equals the committed file.
#   cmake -DEXAMPLE=<program> [-DEMULATOR=<runner>] [-DCOMMITTED_PICTURE=<svg>]
#         -P check_pel_sum.cmake

if(NOT EXAMPLE)
  message(FATAL_ERROR "EXAMPLE (the program to run) is not set")
endif()

set(arguments "")
if(COMMITTED_PICTURE)
  # A relative name: the program may run under Wine, which maps its own paths.
  set(arguments --svg model.svg)
  file(REMOVE model.svg)
endif()
execute_process(COMMAND ${EMULATOR} "${EXAMPLE}" ${arguments}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")
if(errors)
  message("${errors}")
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the example exited with ${status}")
endif()

set(expected_lines
  "disjoint windows of one image [^\n]*: no overlap"
  "overlapping windows of one image [^\n]*: overlap"
  "windows of two images [^\n]*: no overlap"
  "gcr2s1d: status [0-9]+, common rectangle 6x5, empty 0"
  "refused with PELFUNC_E_MEMORY_OVERLAP; no pel written"
  "dst starts 0 byte\\(s\\) after src0"
  "pel_sum: all [0-9]+ checks passed")
foreach(line IN LISTS expected_lines)
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the example's output lacks a line matching: ${line}")
  endif()
endforeach()
if(output MATCHES "FAILED")
  message(FATAL_ERROR "the example reports a failed check")
endif()

if(COMMITTED_PICTURE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files model.svg "${COMMITTED_PICTURE}"
    RESULT_VARIABLE differs)
  if(NOT differs STREQUAL "0")
    message(FATAL_ERROR "the picture the example draws now (model.svg in the build tree) is not "
      "the committed ${COMMITTED_PICTURE}; if the change is meant, redraw it with "
      "`cmake --build <build dir> --target model_svg` and commit it")
  endif()
endif()
