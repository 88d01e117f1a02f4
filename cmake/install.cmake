# Installation: the header, the shared library (libnqmvr.so.1 with its
# soname) and the static library, the command-line tools, a pkg-config file
# and a CMake package whose imported targets are nqmvr::nqmvr (shared) and
# nqmvr::nqmvr_static.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The header's version macros are the project's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/nqmvr.h NQMVR_HEADER_VERSION
     REGEX "^#define NQ_MVR_VERSION_STRING \"[0-9.]+\"$")
if(NOT NQMVR_HEADER_VERSION MATCHES "\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "include/nqmvr.h names version ${NQMVR_HEADER_VERSION}, the project ${PROJECT_VERSION}")
endif()

set_target_properties(nqmvr PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(nqmvr_static PROPERTIES OUTPUT_NAME nqmvr EXPORT_NAME nqmvr_static)

install(FILES ${PROJECT_SOURCE_DIR}/include/nqmvr.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS nqmvr nqmvr_static EXPORT nqmvrTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(NQMVR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nqmvr)
install(EXPORT nqmvrTargets NAMESPACE nqmvr:: DESTINATION ${NQMVR_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/nqmvrConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/nqmvrConfig.cmake INSTALL_DESTINATION ${NQMVR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nqmvrConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nqmvrConfig.cmake ${PROJECT_BINARY_DIR}/nqmvrConfigVersion.cmake
        DESTINATION ${NQMVR_CMAKE_DIR})

# The pkg-config file finds its prefix from its own place, so an install
# under any --prefix works.
set(NQMVR_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH NQMVR_PC_TO_PREFIX /prefix/${NQMVR_PC_DIR} /prefix)
if(WIN32)
  set(NQMVR_PC_PRIVATE_LIBS "")
else()
  set(NQMVR_PC_PRIVATE_LIBS "-lpthread -lm -lstdc++")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/nqmvr.pc.in ${PROJECT_BINARY_DIR}/nqmvr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nqmvr.pc DESTINATION ${NQMVR_PC_DIR})

if(NQMVR_BUILD_TOOLS)
  # The installed tools find the installed library beside them.
  set_target_properties(nqmvr-decode PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS nqmvr-decode nqmvr-codec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
