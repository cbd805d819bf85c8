# The two MEX builds of every command for Windows, compiled against
# host/declared/mex.h, the project's own declarations of the MEX API (no
# MATLAB header is on this machine), and linked against import libraries
# made from the same names for MATLAB's modules libmx, libmex and
# libmwblas, so that neither a compile error nor a missing symbol there can
# go unnoticed:
#   declared-mex/NAME.mexw64      the plain MEX file
#   declared-gateway/NAME.mexw64  the embedded MEX gateway, with MATLAB's
#                                 BLAS under its Windows names
# Neither runs here (there is no MATLAB to load them).
set(declared_header ${CMAKE_SOURCE_DIR}/host/declared/mex.h)
file(STRINGS ${declared_header} declared_lines REGEX "^CK_IMPORT ")
set(libmx_names)
set(libmex_names)
foreach(line IN LISTS declared_lines)
  string(REGEX MATCH "(mx|mex)[A-Za-z]+\\(" found "${line}")
  string(REPLACE "(" "" found "${found}")
  if(found MATCHES "^mex")
    list(APPEND libmex_names ${found})
  else()
    list(APPEND libmx_names ${found})
  endif()
endforeach()
# What subhost/blas.h calls in MATLAB's BLAS, under their Windows names.
file(STRINGS ${CMAKE_SOURCE_DIR}/subhost/blas.h blas_lines REGEX "^#define SUBHOST_D[A-Z]+ SUBHOST_BLAS_NAME")
set(libmwblas_names)
foreach(line IN LISTS blas_lines)
  string(REGEX MATCH "SUBHOST_BLAS_NAME\\(([a-z0-9]+)\\)" found "${line}")
  list(APPEND libmwblas_names ${CMAKE_MATCH_1})
endforeach()

find_program(DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool dlltool REQUIRED)
set(import_dir ${CMAKE_BINARY_DIR}/declared-imports)
set(import_libraries)
foreach(module libmx libmex libmwblas)
  string(JOIN "\n" exports ${${module}_names})
  file(WRITE ${import_dir}/${module}.def "LIBRARY ${module}.dll\nEXPORTS\n${exports}\n")
  add_custom_command(OUTPUT ${import_dir}/${module}.lib
                     COMMAND ${DLLTOOL} -d ${import_dir}/${module}.def -D ${module}.dll
                             -l ${import_dir}/${module}.lib
                     DEPENDS ${import_dir}/${module}.def ${declared_header}
                             ${CMAKE_SOURCE_DIR}/subhost/blas.h)
  add_custom_target(${module}_import DEPENDS ${import_dir}/${module}.lib)
  set(${module}_declared ${import_dir}/${module}.lib)
endforeach()

# The embedded substitute host as MATLAB's gateway builds it: 64-bit
# integers and Windows names for MATLAB's BLAS.
subhost_embedded_library(subhost_matlab_declared ${libmwblas_declared})
add_dependencies(subhost_matlab_declared libmwblas_import)
target_compile_definitions(subhost_matlab_declared PRIVATE SUBHOST_BLAS_MATLAB)

set(declared_targets)
foreach(name IN LISTS CONEKERNELS_COMMANDS)
  set(plugin ${CONEKERNELS_SOURCES_${name}})
  add_library(${name}_declared_mex MODULE ${plugin})
  target_compile_definitions(${name}_declared_mex PRIVATE CONEKERNELS_REAL_HOST)
  target_include_directories(${name}_declared_mex PRIVATE ${CMAKE_SOURCE_DIR}/host/declared)
  target_compile_options(${name}_declared_mex PRIVATE ${CONEKERNELS_ISO_OPTIONS})
  target_link_libraries(${name}_declared_mex PRIVATE ${libmx_declared} ${libmex_declared})
  add_dependencies(${name}_declared_mex libmx_import libmex_import)
  set_target_properties(${name}_declared_mex PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mexw64"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/declared-mex)

  add_library(${name}_declared_gateway MODULE ${CMAKE_SOURCE_DIR}/frontends/mex_gateway.cpp
                                              ${CMAKE_SOURCE_DIR}/frontends/bridge.cpp ${plugin})
  target_compile_definitions(${name}_declared_gateway PRIVATE CK_COMMAND=${name})
  target_include_directories(${name}_declared_gateway PRIVATE ${CMAKE_SOURCE_DIR}/host/declared)
  target_compile_options(${name}_declared_gateway PRIVATE ${CONEKERNELS_ISO_OPTIONS})
  target_link_libraries(${name}_declared_gateway PRIVATE subhost_matlab_declared ${libmx_declared}
                                                         ${libmex_declared})
  add_dependencies(${name}_declared_gateway libmx_import libmex_import)
  set_target_properties(${name}_declared_gateway PROPERTIES OUTPUT_NAME ${name} PREFIX ""
                        SUFFIX ".mexw64" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/declared-gateway)
  list(APPEND declared_targets ${name}_declared_mex ${name}_declared_gateway)
endforeach()
# The test plug-in tests/support/echo_struct.cpp alike, into folders of its
# own, so that the declarations of what it uses (structs, text, logical
# arrays, printing) are compiled and linked too.
set(echo_source ${CMAKE_SOURCE_DIR}/tests/support/echo_struct.cpp)
add_library(echo_struct_declared_mex MODULE ${echo_source})
target_compile_definitions(echo_struct_declared_mex PRIVATE CONEKERNELS_REAL_HOST)
target_link_libraries(echo_struct_declared_mex PRIVATE ${libmx_declared} ${libmex_declared})
add_library(echo_struct_declared_gateway MODULE ${CMAKE_SOURCE_DIR}/frontends/mex_gateway.cpp
                                                ${CMAKE_SOURCE_DIR}/frontends/bridge.cpp ${echo_source})
target_compile_definitions(echo_struct_declared_gateway PRIVATE CK_COMMAND=echo_struct)
target_link_libraries(echo_struct_declared_gateway PRIVATE subhost_matlab_declared ${libmx_declared}
                                                           ${libmex_declared})
foreach(flavour mex gateway)
  target_include_directories(echo_struct_declared_${flavour} PRIVATE ${CMAKE_SOURCE_DIR}/host/declared)
  target_compile_options(echo_struct_declared_${flavour} PRIVATE ${CONEKERNELS_ISO_OPTIONS})
  add_dependencies(echo_struct_declared_${flavour} libmx_import libmex_import)
  set_target_properties(echo_struct_declared_${flavour} PROPERTIES OUTPUT_NAME echo_struct PREFIX ""
                        SUFFIX ".mexw64" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/declared-test-plugins/${flavour})
  list(APPEND declared_targets echo_struct_declared_${flavour})
endforeach()
add_custom_target(declared_mex_builds ALL DEPENDS ${declared_targets})
