# Installs the build into a fresh prefix, then builds and runs a C program
# against the installed files, once through pkg-config and once through
# find_package(nqmvr), decoding the bundled sample.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir>
#         -DCC=<C compiler> -DCXX=<C++ compiler> -DGENERATOR=<generator> -P run.cmake
set(prefix ${WORK}/prefix)
set(sample ${SOURCE}/examples/sample-h264-g711.nqm)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

include(GNUInstallDirs)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
foreach(f include/nqmvr.h ${CMAKE_INSTALL_LIBDIR}/libnqmvr.so.1.0.0 ${CMAKE_INSTALL_LIBDIR}/libnqmvr.so.1
          ${CMAKE_INSTALL_LIBDIR}/libnqmvr.so ${CMAKE_INSTALL_LIBDIR}/libnqmvr.a bin/nqmvr-decode bin/nqmvr-codec
          ${CMAKE_INSTALL_LIBDIR}/pkgconfig/nqmvr.pc ${CMAKE_INSTALL_LIBDIR}/cmake/nqmvr/nqmvrConfig.cmake
          ${CMAKE_INSTALL_LIBDIR}/cmake/nqmvr/nqmvrConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

find_program(READELF readelf)
if(READELF)
  run("readelf" ${READELF} -d ${libdir}/libnqmvr.so.1.0.0)
  if(NOT run_output MATCHES "SONAME[^\n]*\\[libnqmvr\\.so\\.1\\]")
    message(FATAL_ERROR "libnqmvr.so.1.0.0 has no soname libnqmvr.so.1:\n${run_output}")
  endif()
endif()

# The installed tool runs from the prefix and finds the installed library.
run("installed nqmvr-decode" ${prefix}/bin/nqmvr-decode --version)
if(NOT run_output STREQUAL "nqmvr-decode 1.0.0\n")
  message(FATAL_ERROR "nqmvr-decode --version: ${run_output}")
endif()

function(check_decode what exe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${exe} ${sample}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "nqmvr 1.0.0: 75 pictures, 75 sound blocks\n")
    message(FATAL_ERROR "${what}: exit ${rc}: ${out}${err}")
  endif()
  message(STATUS "${what}: ${out}")
endfunction()

# pkg-config, with the shared library.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
  run("pkg-config" ${PKG_CONFIG} --cflags --libs nqmvr)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("pkg-config --modversion" ${PKG_CONFIG} --modversion nqmvr)
  if(NOT run_output STREQUAL "1.0.0\n")
    message(FATAL_ERROR "pkg-config --modversion nqmvr: ${run_output}")
  endif()
  run("compiling against pkg-config's flags" ${CC} ${SOURCE}/tests/install/decode_sample.c ${flags}
      -o ${WORK}/decode_pkgconfig)
  check_decode("pkg-config build" ${WORK}/decode_pkgconfig)
else()
  message(STATUS "pkg-config not found: its part is skipped")
endif()

# find_package(nqmvr), with the shared and the static library.
run("configuring the find_package project" ${CMAKE_COMMAND} -S ${SOURCE}/tests/install/consumer
    -B ${WORK}/consumer -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
    -DCMAKE_CXX_COMPILER=${CXX})
run("building the find_package project" ${CMAKE_COMMAND} --build ${WORK}/consumer)
check_decode("find_package build, shared" ${WORK}/consumer/decode_sample)
check_decode("find_package build, static" ${WORK}/consumer/decode_sample_static)
file(REMOVE_RECURSE ${WORK})
