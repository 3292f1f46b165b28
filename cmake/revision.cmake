# Writes the git revision of the source tree into OUTPUT at every build, and
# touches the file only when the revision changed, so that a commit shows in
# --version without rebuilding everything. Outside a git checkout the
# revision is empty.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short HEAD
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(revision "")
endif()
file(WRITE "${OUTPUT}.new" "#pragma once\n#define TALVORIN_REVISION \"${revision}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
