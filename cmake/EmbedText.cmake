# cmake -DINPUTS=<file;file...> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedText.cmake
# Writes a C++ source that holds the files' texts, joined in the given order, as one std::string_view, so
# data tables ship inside the program instead of beside it.
# The caller passes the list with its separators escaped, so the command line keeps it whole.
string(REPLACE "\\;" ";" INPUTS "${INPUTS}")
set(content "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part)
  string(APPEND content "${part}")
  if(NOT content MATCHES "\n$")
    string(APPEND content "\n")
  endif()
endforeach()
string(LENGTH "${content}" length)
# Long raw literals are split in chunks that no compiler limit reaches.
set(chunks "")
set(pos 0)
while(pos LESS length)
  string(SUBSTRING "${content}" ${pos} 8000 piece)
  string(APPEND chunks "R\"tesvar_embed(${piece})tesvar_embed\"\n")
  math(EXPR pos "${pos} + 8000")
endwhile()
if(chunks STREQUAL "")
  set(chunks "\"\"")
endif()
file(WRITE "${OUTPUT}.tmp" "#include <string_view>\nnamespace tesvar::embedded {\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL} =\n${chunks};\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
