# Libdeflate::Libdeflate: the system's libdeflate, or, when BRINDLE_LIBDEFLATE_SOURCE names
# a libdeflate source tree (the cross build's, fetched by scripts/fetch-debian-source.sh
# from the version the system's libdeflate-dev was built from), a static library built here
# from it with the toolchain in use.
set(BRINDLE_LIBDEFLATE_SOURCE "" CACHE PATH "libdeflate sources to build instead of the system's library")
if(BRINDLE_LIBDEFLATE_SOURCE)
  enable_language(C)
  file(GLOB libdeflate_sources ${BRINDLE_LIBDEFLATE_SOURCE}/lib/*.c ${BRINDLE_LIBDEFLATE_SOURCE}/lib/*/cpu_features.c)
  if(NOT libdeflate_sources)
    message(FATAL_ERROR "No libdeflate sources in ${BRINDLE_LIBDEFLATE_SOURCE}")
  endif()
  add_library(brindle_libdeflate STATIC ${libdeflate_sources})
  set_target_properties(brindle_libdeflate PROPERTIES C_STANDARD 99 C_VISIBILITY_PRESET hidden)
  target_include_directories(brindle_libdeflate PUBLIC ${BRINDLE_LIBDEFLATE_SOURCE})
  add_library(Libdeflate::Libdeflate ALIAS brindle_libdeflate)
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)
  add_library(Libdeflate::Libdeflate UNKNOWN IMPORTED)
  set_target_properties(Libdeflate::Libdeflate PROPERTIES IMPORTED_LOCATION ${LIBDEFLATE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
endif()
