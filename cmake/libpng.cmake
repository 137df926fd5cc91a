# PNG::PNG: the system's libpng, or, when BRINDLE_LIBPNG_SOURCE names a libpng source tree
# (the cross build's, fetched by scripts/fetch-debian-source.sh from the version the
# system's libpng-dev was built from), a static library built here from it with the
# toolchain in use and the zlib the rest of the build links.
set(BRINDLE_LIBPNG_SOURCE "" CACHE PATH "libpng sources to build instead of the system's library")
if(BRINDLE_LIBPNG_SOURCE)
  enable_language(C)
  if(NOT EXISTS ${BRINDLE_LIBPNG_SOURCE}/png.c)
    message(FATAL_ERROR "No libpng sources in ${BRINDLE_LIBPNG_SOURCE}")
  endif()
  set(libpng_sources)
  foreach(name png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio
               pngwrite pngwtran pngwutil)
    list(APPEND libpng_sources ${BRINDLE_LIBPNG_SOURCE}/${name}.c)
  endforeach()
  # The library's default configuration, as its own builds write it.
  configure_file(${BRINDLE_LIBPNG_SOURCE}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/libpng/pnglibconf.h
                 COPYONLY)
  add_library(brindle_libpng STATIC ${libpng_sources})
  set_target_properties(brindle_libpng PROPERTIES C_STANDARD 99 C_VISIBILITY_PRESET hidden)
  target_include_directories(brindle_libpng PUBLIC ${BRINDLE_LIBPNG_SOURCE} ${CMAKE_BINARY_DIR}/libpng)
  target_link_libraries(brindle_libpng PUBLIC ZLIB::ZLIB)
  add_library(PNG::PNG ALIAS brindle_libpng)
else()
  find_package(PNG REQUIRED)
endif()
