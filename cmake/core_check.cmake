# core-check: the core's sources compiled as DOS gets them (freestanding, no
# exceptions, no run-time type information) must call nothing of the C++
# run-time library: no operator new or delete, no __cxa_* or
# __gxx_personality*, nothing of std:: that is not inline. What they may
# leave undefined is each other's functions, the host layer's and memcpy,
# memset, memmove and memcmp. A native Linux build checks it as a test.
get_property(QUIBTRAK_CORE GLOBAL PROPERTY QUIBTRAK_CORE_SOURCES)
if(BUILD_TESTING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING
   AND NOT QUIBTRAK_SANITIZE AND NOT QUIBTRAK_FUZZ)
  add_library(quibtrak_core_freestanding OBJECT ${QUIBTRAK_CORE})
  target_include_directories(quibtrak_core_freestanding PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quibtrak_core_freestanding PRIVATE
    -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics)
  # Built with everything else, so that the test finds its objects.
  add_custom_target(core_check_objects ALL DEPENDS quibtrak_core_freestanding)
  add_test(NAME CoreCheck.NoCxxRuntime
           COMMAND ${CMAKE_SOURCE_DIR}/tests/core-check.sh
                   $<TARGET_OBJECTS:quibtrak_core_freestanding>
           COMMAND_EXPAND_LISTS)
endif()
