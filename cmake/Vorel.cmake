# Shared build rules for the Vorel II targets.

function(vorel_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter -ffp-contract=off)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports impossible overlaps and sizes inside std::string and std::vector at -O3
    # (its bugs 105651 and 106199); the sanitizer build checks the real thing.
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  if(VOREL_SANITIZE OR VOREL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VOREL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    target_compile_definitions(${target} PRIVATE VOREL_FUZZING=1)
  endif()
endfunction()

# The sources of a folder: its top-level .cpp files (tests/ and main/ are separate).
function(vorel_sources out folder)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# The target name of a folder: services is vorel_services.
function(vorel_library_name out folder)
  string(REPLACE "/" "_" _name "${folder}")
  set(${out} vorel_${_name} PARENT_SCOPE)
endfunction()

# A library's headers are seen only by the library itself and by what links it: each library
# gets an include root of its own holding just its folder, and passes it on to its users.
function(vorel_include_root target folder)
  set(_root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(_parent ${_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT EXISTS ${_root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${_root}/${folder} SYMBOLIC)
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()

# vorel_library(FOLDER [USES folder...] [LIBS target...]): one static library per folder that
# links exactly the folders it uses.
function(vorel_library folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  vorel_sources(_src ${folder})
  vorel_library_name(target ${folder})
  set(_deps "")
  foreach(dep IN LISTS ARG_USES)
    vorel_library_name(_dep ${dep})
    list(APPEND _deps ${_dep})
  endforeach()
  if(_src)
    add_library(${target} STATIC ${_src})
    vorel_target_options(${target})
    target_link_libraries(${target} PUBLIC ${_deps} ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${_deps} ${ARG_LIBS})
  endif()
  vorel_include_root(${target} ${folder})
  # What tools/check_graph.py compares with the code: one line per library, "folder: used folders".
  string(REPLACE ";" " " _uses "${ARG_USES}")
  set_property(GLOBAL APPEND PROPERTY VOREL_LIBRARY_GRAPH "${folder}: ${_uses}")
endfunction()

# Writes the declared arrows of every vorel_library to <build>/library_graph.txt.
function(vorel_write_library_graph)
  get_property(_lines GLOBAL PROPERTY VOREL_LIBRARY_GRAPH)
  list(JOIN _lines "\n" _text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/library_graph.txt CONTENT "${_text}\n" @ONLY)
endfunction()

# vorel_folder_tests(FOLDER [USES folder...]): one test program per folder from FOLDER/tests/*.cpp,
# linked with the folder's library and the few others its fixtures need, and the shared test main
# that puts the program on the headless drivers.
function(vorel_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/tests/*.cpp)
  if(NOT _tests)
    return()
  endif()
  string(REPLACE "/" "_" _name "${folder}")
  set(target ${_name}_tests)
  add_executable(${target} ${_tests})
  set(_deps "")
  foreach(dep IN ITEMS ${folder} ${ARG_USES})
    vorel_library_name(_dep ${dep})
    list(APPEND _deps ${_dep})
  endforeach()
  target_link_libraries(${target} PRIVATE ${_deps} ${ARG_LIBS} vorel_test_main GTest::gtest GTest::gmock)
  vorel_target_options(${target})
  target_compile_definitions(${target} PRIVATE VOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VOREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       # One value a property: gtest_discover_tests splits a list value into
                       # separate arguments. Leak reports inside system libraries only are ignored.
                       PROPERTIES ENVIRONMENT "VOREL_PLATFORM=headless"
                       ENVIRONMENT_MODIFICATION
                       "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp:print_suppressions=0")
endfunction()
