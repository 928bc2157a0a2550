# Installs the build into a fresh prefix and uses it the way an application does: the example
# project under examples/listreport finds the package, builds and writes its PDF, whose words
# are read back. With CHECK_HEADERS, every installed header must also compile on its own
# against the package (so none depends on a header that is not installed) and define no macro.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DCXX=... [-DLAUNCHER=...]
#         [-DCHECK_HEADERS=1] -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The layout an application relies on.
foreach(path
    lib/libvxreport.so lib/cmake/vxreport/vxreportConfig.cmake
    lib/cmake/vxreport/vxreportConfigVersion.cmake lib/cmake/vxreport/vxreportTargets.cmake
    include/vxreport/vxQueryPrev/vxQueryPrev.h include/vxreport/vxPrev/vxPrev.h
    include/vxreport/platform/data/MemDataSet.h include/vxreport/platform/graphics/Export.h
    bin/vxform)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "installed tree has no ${path}")
  endif()
endforeach()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/vxreport ${prefix}/include/vxreport/*)
foreach(header ${headers})
  if(NOT header MATCHES "\\.h$")
    message(FATAL_ERROR "include/vxreport holds ${header}, which is not a header")
  endif()
  file(STRINGS ${prefix}/include/vxreport/${header} defines REGEX "^[ \t]*#[ \t]*define")
  if(defines)
    message(FATAL_ERROR "installed header ${header} defines a macro: ${defines}")
  endif()
  file(STRINGS ${prefix}/include/vxreport/${header} qt REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
  if(qt)
    message(FATAL_ERROR "installed header ${header} includes a Qt header: ${qt}")
  endif()
endforeach()

set(common -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(LAUNCHER)
  list(APPEND common -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()

# The example, built against the prefix alone.
run("configuring the example" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/listreport
    -B ${WORK}/example ${common})
run("building the example" ${CMAKE_COMMAND} --build ${WORK}/example)
set(pdf ${WORK}/sales.pdf)
run("running the example" ${WORK}/example/listreport ${pdf})
if(NOT run_output MATCHES "3 page\\(s\\)")
  message(FATAL_ERROR "the example should report 3 pages, it said:\n${run_output}")
endif()
file(READ ${pdf} magic LIMIT 8)
if(NOT magic MATCHES "^%PDF-")
  message(FATAL_ERROR "${pdf} is not a PDF (starts with '${magic}')")
endif()
find_program(PDFTOTEXT pdftotext)
if(PDFTOTEXT)
  run("pdftotext" ${PDFTOTEXT} -layout ${pdf} -)
  foreach(word "Sales by company" "Aoba Trading" "Kiri Works" "Aoba Trading計" "総計" "1,260,000" "1/3")
    string(FIND "${run_output}" "${word}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the example's PDF lacks '${word}'; its text:\n${run_output}")
    endif()
  endforeach()
endif()

if(CHECK_HEADERS)
  # One translation unit per installed header, each including only that header.
  set(dir ${WORK}/headers)
  set(sources "")
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} name)
    file(WRITE ${dir}/src/${name}.cpp "#include \"${header}\"\n")
    list(APPEND sources src/${name}.cpp)
  endforeach()
  list(JOIN sources " " sources)
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(headers LANGUAGES CXX)\n"
    "find_package(vxreport REQUIRED)\nadd_library(headers OBJECT ${sources})\n"
    "target_link_libraries(headers PRIVATE vxreport::vxreport)\n")
  run("configuring the header check" ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build ${common})
  run("compiling every installed header on its own" ${CMAKE_COMMAND} --build ${dir}/build)
endif()
message(STATUS "installed, found, built and run: ${WORK}")
