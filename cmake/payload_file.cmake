# A payload named when configuring must be a file with content: an empty or
# missing one would give a launcher image with an empty payload, which the
# launcher refuses to write, failing every run of the modes that need it.
# `variable` is the cache variable that names the file, for the message.
function(drovanix_require_payload_file variable path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${variable} names ${path}, which does not exist")
  endif()
  if(IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${variable} names ${path}, which is a directory")
  endif()
  file(SIZE "${path}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "${variable} names ${path}, which is empty")
  endif()
endfunction()
