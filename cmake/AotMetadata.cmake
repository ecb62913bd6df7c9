# Writes the metadata descriptor of the host code a module needs (run with cmake -P):
#   -DNM=nm -DMODULE=<module .so> -DASSEMBLY=<name> -DOUTPUT=<file>
# The listed symbols are the module's strong undefined symbols without a version: the framework's API that
# the host executable exports. Versioned ones (the C and C++ runtimes) and the sanitizer runtime are not
# host code of ours.
execute_process(COMMAND "${NM}" -D --undefined-only "${MODULE}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *U ([^ @]+)$")
    set(sym "${CMAKE_MATCH_1}")
    if(NOT sym MATCHES "^__(asan|ubsan|sanitizer|lsan)_")
      list(APPEND symbols "\"${sym}\"")
    endif()
  endif()
endforeach()
list(SORT symbols)
list(JOIN symbols ",\n  " joined)
file(WRITE "${OUTPUT}.tmp"
  "{\"format\": \"zk-aot-metadata\", \"version\": 1, \"assembly\": \"${ASSEMBLY}\", \"symbols\": [\n  ${joined}\n]}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
