# Copies the Windows host layer's object INPUT to OUTPUT with its imports of
# the Win32 calls CALLS (comma-separated) renamed to the fault shim's pointers
# (fault_windows.cpp): __imp_CreateFileW to QuibtrakFaultImport_CreateFileW
# on win64, __imp__CreateFileW@28 to _QuibtrakFaultImport_CreateFileW on
# win32, whose imports end in the bytes of their arguments. NM and OBJCOPY
# are the toolchain's. Run by tests/CMakeLists.txt as cmake -P.
execute_process(COMMAND ${NM} -u ${INPUT} OUTPUT_VARIABLE undefined
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "," ";" calls "${CALLS}")
set(renames "")
foreach(call IN LISTS calls)
  if(undefined MATCHES "U (__imp_(_?)${call}(@[0-9]+)?)\n")
    list(APPEND renames --redefine-sym
         "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}QuibtrakFaultImport_${call}")
  endif()
endforeach()
if(renames STREQUAL "")
  message(FATAL_ERROR "${INPUT} imports none of ${CALLS}")
endif()
execute_process(COMMAND ${OBJCOPY} ${renames} ${INPUT} ${OUTPUT}
                COMMAND_ERROR_IS_FATAL ANY)
