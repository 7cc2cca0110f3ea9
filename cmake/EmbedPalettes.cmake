# Writes OUTPUT, a C++ source holding the bytes of every INPUT_DIR/<id>.pal as the table that
# res/PaletteResource.cpp searches. Run with cmake -DINPUT_DIR=... -DOUTPUT=... -P EmbedPalettes.cmake.
file(GLOB palettes "${INPUT_DIR}/*.pal")
list(SORT palettes)

set(arrays "")
set(rows "")
foreach(palette IN LISTS palettes)
  get_filename_component(id "${palette}" NAME_WE)
  if(NOT id MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${palette}: palette files are named <resource id>.pal")
  endif()
  file(READ "${palette}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${palette} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated source readable in a debugger.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kPalette${id}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND rows "    {${id}, kPalette${id}, sizeof(kPalette${id})},\n")
endforeach()

set(source "// Generated from res/palettes by cmake/EmbedPalettes.cmake. Do not edit.\n")
string(APPEND source "#include \"res/PaletteResource.h\"\n\nnamespace {\n\n${arrays}} // namespace\n\n")
string(APPEND source "extern const CPaletteResourceEntry g_aPaletteResources[] = {\n${rows}    {0, nullptr, 0},\n};\n")

file(WRITE "${OUTPUT}" "${source}")
