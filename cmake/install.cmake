# Installs the library as a CMake package: find_package(brindle) gives brindle::brindle, the
# public headers under include/brindle and the static libraries behind them. The libraries
# built from sources for a cross build are not installed, so neither is the package there.
if(BRINDLE_LIBDEFLATE_SOURCE OR BRINDLE_LIBPNG_SOURCE)
  return()
endif()
include(CMakePackageConfigHelpers)

set(brindle_installed_libraries brindle_library brindle_api brindle_engine brindle_formats brindle_arc
    brindle_texture brindle_convert brindle_texlib brindle_xmem brindle_common)
install(TARGETS ${brindle_installed_libraries} EXPORT brindleTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/brindle DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(brindle_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/brindle)
install(EXPORT brindleTargets NAMESPACE brindle:: DESTINATION ${brindle_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/brindleConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/brindleConfig.cmake INSTALL_DESTINATION ${brindle_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/brindleConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/brindleConfig.cmake ${PROJECT_BINARY_DIR}/brindleConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/libdeflate.cmake ${PROJECT_SOURCE_DIR}/cmake/xxhash.cmake
        DESTINATION ${brindle_package_dir})
