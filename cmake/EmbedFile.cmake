# Writes a C++ source that holds the bytes of one file as an array (run with cmake -P).
#   -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -DNAMESPACE=<namespace>
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the generated file readable by tools.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n#include <span>\n\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\nalignas(4) const unsigned char bytes[${size}] = {\n${bytes}\n};\n}  // namespace\n"
  "std::span<const unsigned char> ${SYMBOL}() { return {bytes, sizeof bytes}; }\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
