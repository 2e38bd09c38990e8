# Writes a C++ source holding a text file as a null-terminated char array, so
# the program carries the file within it:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DNAME=Symbol -P EmbedText.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT}
     "// Made by the build from ${input_name}.\nnamespace tavikon {\nextern const char ${NAME}[] = {${bytes}'\\0'};\n}\n")
