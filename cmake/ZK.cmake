# Helpers shared by every target of the project.

# Warnings are errors on our own code; third-party headers come in as system headers.
function(zk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Collects the .cpp files below the given folders (relative to src/; an entry ending in .cpp is that one file),
# minus EXCLUDE folders.
function(zk_collect_sources out)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
  set(result "")
  foreach(dir IN LISTS ARG_DIRS)
    if(dir MATCHES "\\.cpp$")
      # A single file, such as a library's registration at the top of its folder tree.
      list(APPEND result "${PROJECT_SOURCE_DIR}/src/${dir}")
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
      list(APPEND result ${found})
    endif()
  endforeach()
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER result EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Ninja records no header dependencies for an object whose path holds '&' (CMake quotes its depfile path), so
# such sources (the "FrameworkExtension&Impls" folder) are compiled through a one-line wrapper in the build folder.
function(zk_wrap_ampersand_sources out)
  set(result "")
  foreach(src IN LISTS ARGN)
    if(src MATCHES "&")
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
      string(REPLACE "&" "_and_" safe "${rel}")
      set(wrapper "${PROJECT_BINARY_DIR}/ampersand-wrappers/${safe}")
      set(content "#include \"${src}\"\n")
      if(EXISTS "${wrapper}")
        file(READ "${wrapper}" existing)
      else()
        set(existing "")
      endif()
      if(NOT existing STREQUAL content)
        file(WRITE "${wrapper}" "${content}")
      endif()
      # The wrapped file is an include of the wrapper: anonymous-namespace types in it are not "from a header"
      # (GCC's -Wsubobject-linkage; clang has no such warning).
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties("${wrapper}" PROPERTIES COMPILE_OPTIONS "-Wno-subobject-linkage")
      endif()
      list(APPEND result "${wrapper}")
    else()
      list(APPEND result "${src}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One static library per subsystem: zk_library(NAME DIRS d... [EXCLUDE d...] [DEPS t...])
function(zk_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  zk_collect_sources(sources DIRS ${ARG_DIRS} EXCLUDE ${ARG_EXCLUDE})
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// ${name} has no sources yet.\n")
    set(sources "${stub}")
  endif()
  zk_wrap_ampersand_sources(sources ${sources})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zk_warnings(${name})
endfunction()

# One GoogleTest executable per folder of tests/: zk_tests(NAME DIRS d... LIBS t...)
function(zk_tests name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  zk_wrap_ampersand_sources(sources ${sources})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ZKTestSupport GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zk_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "ZK_TEST=1")
endfunction()

# A hot-update module: a shared object "<name>.so" (its library name the same) that links nothing of ours:
# the framework's symbols come from the host that loads it. NEEDS names other modules it links against (they
# become DT_NEEDED entries, resolved only against modules already loaded).
# MODULE gives the module's name when the target is named otherwise (two builds of one module).
#   zk_hot_module(TARGET SOURCES s... [MODULE name] [NEEDS m...] [OUTPUT_DIR dir] [DEFINES d...])
function(zk_hot_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;MODULE" "SOURCES;NEEDS;DEFINES" ${ARGN})
  if(NOT ARG_MODULE)
    set(ARG_MODULE "${name}")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_MODULE}" SUFFIX ".so" SKIP_BUILD_RPATH ON)
  if(ARG_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  # The framework's headers use these packages' headers; the code itself comes from the host.
  target_include_directories(${name} SYSTEM PRIVATE
    $<TARGET_PROPERTY:nlohmann_json::nlohmann_json,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:fmt::fmt,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::LUA,INTERFACE_INCLUDE_DIRECTORIES>)
  foreach(dep IN LISTS ARG_NEEDS)
    target_link_libraries(${name} PRIVATE ${dep})
  endforeach()
  zk_warnings(${name})
endfunction()

# Makes an executable export its symbols to the modules it loads (the framework's API for hot code). The
# WHOLE libraries are linked whole, so the API is there even where the executable itself does not use it.
#   zk_export_host(TARGET [WHOLE lib...])
function(zk_export_host target)
  cmake_parse_arguments(ARG "" "" "WHOLE" ${ARGN})
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  foreach(lib IN LISTS ARG_WHOLE)
    # SHELL: keeps the three words together (plain options would be de-duplicated across libraries).
    target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
  endforeach()
endfunction()
