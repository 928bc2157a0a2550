# Compiles a stored form's text into a program: writes a C++ source defining
# <UNIT>::kStoredForm as the bytes of INPUT.
#   cmake -DINPUT=QuorvikUnit.txt -DOUTPUT=QuorvikUnitForm.cpp -DUNIT=QuorvikUnit -P EmbedForm.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.new
  "// Generated from ${INPUT}; edit that file.\n"
  "#include <string_view>\n"
  "namespace ${UNIT} {\n"
  "namespace { const char kBytes[] = {${bytes} 0}; }\n"
  "extern const std::string_view kStoredForm;\n"
  "const std::string_view kStoredForm(kBytes, ${size});\n"
  "}\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
