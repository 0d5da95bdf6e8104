# Fails unless every DLL that PROGRAM imports is one of ALLOWED, as listed
# by OBJDUMP (-p: the import tables, delay-loaded ones included). The allowed
# ones are KnownDLLs, which Windows maps from the system directory; for any
# other it looks in the program's own directory first, before the program's
# first instruction runs.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
if(NOT entries)
  message(FATAL_ERROR "no imported DLL found in ${PROGRAM}")
endif()
set(imported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imported ${name})
endforeach()
set(unexpected ${imported})
list(REMOVE_ITEM unexpected ${ALLOWED})
if(unexpected)
  message(FATAL_ERROR "${PROGRAM} imports ${unexpected}; only ${ALLOWED} may be imported")
endif()
message(STATUS "${PROGRAM} imports ${imported}")
