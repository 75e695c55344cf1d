# Writes a C++ file that returns the text of IN from a function NAME (see quorvia_embed_text).
file(READ "${IN}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}. Not edited by hand.\n#include <string_view>\n"
  "namespace quorvia::embedded {\nnamespace {\nconstexpr char kText[] = {${bytes} 0};\n}\n"
  "std::string_view ${NAME}() { return {kText, sizeof(kText) - 1}; }\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
