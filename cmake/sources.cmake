# The library's sources are every .cpp under src/. Files whose name ends in
# _win.cpp build only for Windows, _posix.cpp only elsewhere. SIMD forms
# (_mmx.cpp, _sse.cpp, _sse2.cpp) get the instruction-set flags they need.
file(GLOB_RECURSE NQMVR_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
if(WIN32)
  list(FILTER NQMVR_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER NQMVR_SOURCES EXCLUDE REGEX "_win\\.cpp$")
endif()

set(NQMVR_X86 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86|X86|amd64|AMD64|i.86")
  set(NQMVR_X86 ON)
endif()
foreach(src IN LISTS NQMVR_SOURCES)
  if(src MATCHES "_(mmx|sse|sse2)\\.cpp$")
    if(NOT NQMVR_X86)
      list(REMOVE_ITEM NQMVR_SOURCES ${src})
    elseif(src MATCHES "_mmx\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mmmx")
    elseif(src MATCHES "_sse\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mmmx;-msse")
    else()
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mmmx;-msse;-msse2")
    endif()
  endif()
endforeach()

# One set of objects, built position-independent with hidden symbols, serves
# both the shared library (the product) and the static form the tests link.
add_library(nqmvr_obj OBJECT ${NQMVR_SOURCES})
target_include_directories(nqmvr_obj PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(nqmvr_obj PUBLIC NQMVR_BUILDING)
set_target_properties(nqmvr_obj PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
if(NQMVR_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # 32-bit x86: SSE2 is not the baseline; keep the portable forms portable.
  target_compile_options(nqmvr_obj PRIVATE -mfpmath=387)
endif()
set(NQMVR_SYSTEM_LIBS "")
if(NOT WIN32)
  find_package(Threads REQUIRED)
  set(NQMVR_SYSTEM_LIBS Threads::Threads m)
endif()
target_link_libraries(nqmvr_obj PUBLIC ${NQMVR_SYSTEM_LIBS})

add_library(nqmvr_static STATIC $<TARGET_OBJECTS:nqmvr_obj>)
target_include_directories(nqmvr_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                           $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
target_compile_definitions(nqmvr_static INTERFACE NQMVR_STATIC)
target_link_libraries(nqmvr_static PUBLIC ${NQMVR_SYSTEM_LIBS})

add_library(nqmvr SHARED $<TARGET_OBJECTS:nqmvr_obj>)
target_include_directories(nqmvr PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_link_libraries(nqmvr PRIVATE ${NQMVR_SYSTEM_LIBS})
if(WIN32)
  set_target_properties(nqmvr PROPERTIES PREFIX "" OUTPUT_NAME nqmvr)
  target_link_options(nqmvr PRIVATE -static-libgcc -static-libstdc++
    ${PROJECT_SOURCE_DIR}/src/api/nqmvr.def)
else()
  # Only the ten exports leave the library; template instantiations of the
  # standard library would otherwise be exported with default visibility.
  target_link_options(nqmvr PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/api/exports.map)
  if(NOT NQMVR_FUZZ AND NOT NQMVR_SANITIZE)
    # Sanitizer runtimes come from the executable, so only plain builds can
    # insist that the library resolves every symbol itself.
    target_link_options(nqmvr PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(nqmvr PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/api/exports.map)
endif()
