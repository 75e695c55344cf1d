# cmake -DPROGRAM=FILE -DLIBRARIES=REGEX -DWHAT=TEXT -P loads_none_of.cmake: fails when FILE loads
# a library whose name starts with "lib" and then matches REGEX (e.g. "gtk|glib"); ldd lists every
# library the loader brings in at start, those of its libraries included. WHAT names them in the
# messages.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "lib(${LIBRARIES})[^ \t\n]*" found "${libraries}")
list(REMOVE_DUPLICATES found)
if(found)
  message(FATAL_ERROR "${PROGRAM} loads ${found}")
endif()
message(STATUS "${PROGRAM} loads no ${WHAT}")
