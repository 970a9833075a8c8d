# Copies the Windows host layer's objects INPUTS ('|'-separated) into the
# archive OUTPUT with their imports of the Win32 calls CALLS
# (comma-separated) renamed to the fault shim's pointers (fault_windows.cpp):
# __imp_CreateFileW to QuibtrakFaultImport_CreateFileW on win64,
# __imp__CreateFileW@28 to _QuibtrakFaultImport_CreateFileW on win32, whose
# imports end in the bytes of their arguments. The objects are renamed one by
# one and kept apart: a partial link (ld -r) of several PE objects breaks the
# unwind tables of the functions they share. NM, OBJCOPY and AR are the
# toolchain's. Run by tests/CMakeLists.txt as cmake -P.
string(REPLACE "|" ";" inputs "${INPUTS}")
string(REPLACE "," ";" calls "${CALLS}")
get_filename_component(work "${OUTPUT}.objects" ABSOLUTE)
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(copies "")
set(renamed_any FALSE)
set(index 0)
foreach(input IN LISTS inputs)
  execute_process(COMMAND ${NM} -u ${input} OUTPUT_VARIABLE undefined
                  COMMAND_ERROR_IS_FATAL ANY)
  set(renames "")
  foreach(call IN LISTS calls)
    if(undefined MATCHES "U (__imp_(_?)${call}(@[0-9]+)?)\n")
      list(APPEND renames --redefine-sym
           "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}QuibtrakFaultImport_${call}")
      set(renamed_any TRUE)
    endif()
  endforeach()
  get_filename_component(name "${input}" NAME)
  set(copy "${work}/${index}-${name}")
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${OBJCOPY} ${renames} ${input} ${copy}
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND copies "${copy}")
endforeach()
if(NOT renamed_any)
  message(FATAL_ERROR "${INPUTS} import none of ${CALLS}")
endif()
file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${AR} qcs ${OUTPUT} ${copies} COMMAND_ERROR_IS_FATAL ANY)
