# cmake -DPROGRAM=FILE -P loads_no_toolkit.cmake: fails when FILE loads a GTK, GLib or WebKit
# library (ldd lists every library the loader brings in, those of its libraries included).
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "lib(gtk|gdk|glib|gobject|gio|gmodule|webkit|javascriptcore|soup)[^ \t\n]*" toolkit "${libraries}")
list(REMOVE_DUPLICATES toolkit)
if(toolkit)
  message(FATAL_ERROR "${PROGRAM} loads ${toolkit}")
endif()
message(STATUS "${PROGRAM} loads no GTK, GLib or WebKit library")
