# Writes the seed corpus as C++ arrays into OUTPUT, for corpus_replay.cpp.
#
# cmake -DCORPUS=<folder> -DOUTPUT=<file> -P corpus.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB files LIST_DIRECTORIES false "${CORPUS}/*")
list(SORT files)
set(arrays "")
set(table "")
foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "input_${name}" identifier)
    file(READ "${file}" bytes HEX)
    string(LENGTH "${bytes}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${bytes}")
    string(APPEND arrays "const std::uint8_t ${identifier}[] = {${bytes}0};\n")
    string(APPEND table "    {\"${name}\", ${identifier}, ${size}},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "\
// The number reader's seed corpus; made by corpus.cmake.
#include \"corpus.hpp\"

namespace corpus {
namespace {
${arrays}}  // namespace
const Input inputs[] = {
${table}};
const std::size_t count = sizeof inputs / sizeof inputs[0];
}  // namespace corpus
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
