# Xxhash::Xxhash: the header of the system's xxHash (libxxhash-dev), used inline so that no
# library is linked; or, when BRINDLE_XXHASH_SOURCE names an xxHash source tree (the cross
# build's, fetched by scripts/fetch-debian-source.sh from the version the system's
# libxxhash-dev was built from), the header of that tree.
set(BRINDLE_XXHASH_SOURCE "" CACHE PATH "xxHash sources whose header to use instead of the system's")
if(BRINDLE_XXHASH_SOURCE)
  if(NOT EXISTS ${BRINDLE_XXHASH_SOURCE}/xxhash.h)
    message(FATAL_ERROR "No xxhash.h in ${BRINDLE_XXHASH_SOURCE}")
  endif()
  set(XXHASH_INCLUDE_DIR ${BRINDLE_XXHASH_SOURCE})
else()
  find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
endif()
add_library(Xxhash::Xxhash INTERFACE IMPORTED)
set_target_properties(Xxhash::Xxhash PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${XXHASH_INCLUDE_DIR})
