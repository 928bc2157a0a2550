# Installation for applications.
#
#   cmake --install build --prefix /opt/vxreport
#
# puts into the prefix:
#   lib/libvxreport.so.<version>        the platform layer and every component, one shared library
#   include/vxreport/...                the public headers: vxreport.h (the one include an
#                                       application needs), vxPrev/, vxQueryPrev/, vxSetPrinter/,
#                                       VXPREVFRM/, TextUtils/ and platform/<layer>/
#   lib/cmake/vxreport/                 the CMake package: vxreportConfig.cmake, its version
#                                       file and the exported target
#   bin/vxform, bin/vxrender            the command-line tools
#
# and an application finds it with
#
#   find_package(vxreport 1.0 REQUIRED)
#   target_link_libraries(app PRIVATE vxreport::vxreport)
#
# The one target carries the include folder and what an application links with it. The public
# headers name no Qt or CUPS type, but every application of this library is a Qt Widgets
# program (the platform runs on Qt's application object and event loop), so Qt6::Widgets comes
# with the target; CUPS, Qt SQL/Svg/PrintSupport, the font libraries and the workbook library
# stay private to the shared library.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The shared library is linked from the objects the static libraries of the build are made of:
# nothing is compiled twice, and tests and tools keep their static libraries.
set(VX_INSTALLED_LIBRARIES vx_core vx_pdf vx_graphics vx_ui vx_print vx_data vx_office vx_components)
set(vx_objects "")
foreach(lib ${VX_INSTALLED_LIBRARIES})
  list(APPEND vx_objects $<TARGET_OBJECTS:${lib}>)
endforeach()
add_library(vxreport SHARED ${vx_objects})
add_library(vxreport::vxreport ALIAS vxreport)
set_target_properties(vxreport PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME vxreport)
target_link_libraries(vxreport
  PUBLIC Qt6::Widgets Qt6::Gui Qt6::Core
  PRIVATE Qt6::PrintSupport Qt6::Sql Qt6::Svg Cups::Cups
          PkgConfig::FREETYPE PkgConfig::HARFBUZZ PkgConfig::FONTCONFIG
          PkgConfig::HARFBUZZ_SUBSET PkgConfig::DEFLATE PkgConfig::XLSXWRITER Threads::Threads
          ${ZINT_LIBRARY})
target_include_directories(vxreport INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/components>
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vxreport>)
target_compile_features(vxreport INTERFACE cxx_std_20)
if(VX_SANITIZE)
  # An instrumented library needs the sanitizer runtimes loaded first in every program using it.
  target_link_options(vxreport INTERFACE -fsanitize=address,undefined)
endif()

# Public headers: every header of components/ and platform/ but the few that the library's
# own sources share and that are made of Qt types (a program never needs them). A header
# directly in components/ (the umbrella vxreport.h) goes to the top of include/vxreport.
set(VX_INTERNAL_HEADERS
  platform/core/QtText.h              # String <-> QString
  platform/data/DatabaseConnection.h  # the QSqlDatabase of an alias
  platform/graphics/FontFace.h        # raw font faces of the font engines
  platform/graphics/PaintOp.h         # recorded drawing operations
  platform/graphics/GlyphChars.h      # characters of a face's glyphs, for recorded glyph runs
  platform/graphics/SvgData.h         # SVG pictures reduced to what they hold themselves
  platform/graphics/CanvasOps.h       # canvas state as Qt pens and transforms
  platform/graphics/PdfPlayback.h     # recorded pages played into the PDF writer
  platform/ui/QtPreviewForm.h         # the parts of the Qt preview window
  platform/ui/DialogParts.h           # the pieces the printer dialogs build alike
)
file(GLOB_RECURSE vx_public_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/components/*.h ${CMAKE_SOURCE_DIR}/platform/*.h)
list(REMOVE_ITEM vx_public_headers ${VX_INTERNAL_HEADERS})
foreach(header ${vx_public_headers})
  get_filename_component(folder ${header} DIRECTORY)
  string(REGEX REPLACE "^components/?" "" folder "${folder}")
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vxreport/${folder}
          COMPONENT Development)
endforeach()

install(TARGETS vxreport EXPORT vxreportTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development)
foreach(tool vxform vxrender)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

set(VX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vxreport)
install(EXPORT vxreportTargets NAMESPACE vxreport:: DESTINATION ${VX_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vxreportConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vxreportConfig.cmake INSTALL_DESTINATION ${VX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vxreportConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vxreportConfig.cmake ${CMAKE_BINARY_DIR}/vxreportConfigVersion.cmake
        DESTINATION ${VX_CMAKE_DIR} COMPONENT Development)

# The package as an application meets it: installed into a fresh prefix, the examples under
# examples/listreport and examples/dbreport configured and built against it alone, and run.
add_test(NAME packaging.example_builds_against_installed_tree
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DWORK=${CMAKE_BINARY_DIR}/packaging-test -DCXX=${CMAKE_CXX_COMPILER}
    -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER} -DCHECK_HEADERS=$<NOT:$<BOOL:${VX_SANITIZE}>>
    -P ${CMAKE_SOURCE_DIR}/cmake/InstallTest.cmake)
set_tests_properties(packaging.example_builds_against_installed_tree PROPERTIES
  TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The API reference (scripts/apidoc.sh): Doxygen over exactly the installed headers, written to
# <build>/apidoc/html.
find_program(VX_DOXYGEN doxygen)
if(VX_DOXYGEN)
  set(VX_APIDOC_DIR ${CMAKE_BINARY_DIR}/apidoc)
  list(TRANSFORM vx_public_headers PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE vx_doc_inputs)
  list(JOIN vx_doc_inputs " \\\n                         " VX_APIDOC_INPUT)
  configure_file(${CMAKE_SOURCE_DIR}/docs/apidoc/Doxyfile.in ${VX_APIDOC_DIR}/Doxyfile @ONLY)
  add_custom_target(apidoc
    COMMAND ${VX_DOXYGEN} ${VX_APIDOC_DIR}/Doxyfile
    WORKING_DIRECTORY ${VX_APIDOC_DIR}
    COMMENT "API reference: ${VX_APIDOC_DIR}/html/index.html"
    VERBATIM)
endif()
