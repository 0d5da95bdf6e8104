# cmake -DCASE=missing|empty|directory|present -DWORK=<scratch directory> -P
# Lays out the case's "client.exe" in WORK and checks it as the launcher's
# configuration does; only "present" passes.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/payload_file.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(client "${WORK}/client.exe")
if(CASE STREQUAL "empty")
  file(WRITE "${client}" "")
elseif(CASE STREQUAL "directory")
  file(MAKE_DIRECTORY "${client}")
elseif(CASE STREQUAL "present")
  file(WRITE "${client}" "M")
endif()
drovanix_require_payload_file(DROVANIX_RUSTDESK_EXE "${client}")
