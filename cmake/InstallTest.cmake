# Installs the build into a fresh prefix and uses it the way an application does: the example
# projects under examples/ find the package and build; listreport writes its PDF from rows it
# holds, dbreport from a query over an alias of a small SQLite database made here (with the
# sqlite3 command) and named in an alias file of a private XDG_CONFIG_HOME; the words of both
# PDFs are read back. With CHECK_HEADERS, every installed header must also compile on its own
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
    include/vxreport/vxreport.h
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

# The examples, each built against the prefix alone.
foreach(example listreport dbreport barcodes)
  run("configuring ${example}" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/${example}
      -B ${WORK}/${example} ${common})
  run("building ${example}" ${CMAKE_COMMAND} --build ${WORK}/${example})
endforeach()

find_program(PDFTOTEXT pdftotext)
# Runs an example that writes a PDF: it must say how many pages it wrote, the file must be a
# PDF, and its text (when pdftotext is there) must hold every one of the words.
function(check_pdf_example name pages pdf words)
  if(NOT run_output MATCHES "${pages} page\\(s\\)")
    message(FATAL_ERROR "${name} should report ${pages} page(s), it said:\n${run_output}")
  endif()
  file(READ ${pdf} magic LIMIT 8)
  if(NOT magic MATCHES "^%PDF-")
    message(FATAL_ERROR "${name}'s ${pdf} is not a PDF (starts with '${magic}')")
  endif()
  if(PDFTOTEXT)
    run("pdftotext" ${PDFTOTEXT} -layout ${pdf} -)
    foreach(word ${words})
      string(FIND "${run_output}" "${word}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${name}'s PDF lacks '${word}'; its text:\n${run_output}")
      endif()
    endforeach()
  endif()
endfunction()

set(pdf ${WORK}/sales.pdf)
run("running listreport" ${WORK}/listreport/listreport ${pdf})
check_pdf_example(listreport 3 ${pdf}
  "Sales by company;Aoba Trading;Kiri Works;Aoba Trading計;総計;1,260,000;1/3")

# dbreport over a database of its own, reached through an alias file as an application's
# users set one up.
find_program(SQLITE3 sqlite3)
if(NOT SQLITE3)
  message(FATAL_ERROR "the sqlite3 command is needed to make dbreport's database (scripts/setup.sh installs it)")
endif()
set(db ${WORK}/orders.sqlite)
run("making dbreport's database" ${SQLITE3} ${db}
  "CREATE TABLE Orders (OrderNo INTEGER, Customer VARCHAR(24), Item TEXT, Amount INTEGER);
   INSERT INTO Orders VALUES (1001, 'Hinoki Books', 'Atlas of Japan', 4800),
                             (1002, 'Momiji Cafe', 'Coffee beans 1 kg', 3200),
                             (1003, 'Hinoki Books', 'Bookends', 1500);")
file(WRITE ${WORK}/config/vxreport/aliases.ini
  "[ORDERS]\ndriver=QSQLITE\ndatabase=${db}\nreadonly=true\n")
set(pdf ${WORK}/orders.pdf)
run("running dbreport" ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config
    ${WORK}/dbreport/dbreport ORDERS "SELECT * FROM Orders ORDER BY OrderNo" ${pdf})
# The titles are the field names, the cells the values as the fields display them.
check_pdf_example(dbreport 1 ${pdf}
  "OrderNo;Customer;Item;Amount;1001;Hinoki Books;Coffee beans 1 kg;Bookends;4800;1500")

# barcodes: a delivery list with JAN symbols in a column and an address label with the
# customer barcode and a QR code, each as a PDF (the texts stay text) and a PNG.
run("running barcodes" ${WORK}/barcodes/barcodes ${WORK})
foreach(file delivery.pdf delivery.png label.pdf label.png)
  if(NOT EXISTS ${WORK}/${file})
    message(FATAL_ERROR "barcodes wrote no ${file}:\n${run_output}")
  endif()
endforeach()
if(PDFTOTEXT)
  run("pdftotext" ${PDFTOTEXT} -layout ${WORK}/delivery.pdf -)
  if(NOT run_output MATCHES "4 +901234 +567894")
    message(FATAL_ERROR "the delivery list lacks the JAN's digits under its bars:\n${run_output}")
  endif()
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
