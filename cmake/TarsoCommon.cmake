# One INTERFACE target carries the compile settings every library and program shares.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

option(TARSO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARSO_WERROR "Treat compiler warnings as errors (CI)" OFF)

add_library(tarso_common INTERFACE)
# Headers are named by their layer's folder ("runtime/value.h", "platform/os/os.h") from this
# one root; which layer may include which, and that the links say so, is checked by
# scripts/check-layers.
target_include_directories(tarso_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(tarso_common INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(TARSO_WERROR)
  target_compile_options(tarso_common INTERFACE -Werror)
endif()
target_compile_definitions(tarso_common INTERFACE _GLIBCXX_ASSERTIONS)
if(TARSO_SANITIZE)
  # float-cast-overflow: GCC leaves it out of "undefined".
  target_compile_options(tarso_common INTERFACE -fsanitize=address,undefined,float-cast-overflow
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(tarso_common INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# tarso_library(<target> SOURCES ... [PUBLIC <libs>...] [PRIVATE <libs>...]): one static
# library. PUBLIC lists the project layers its headers expose; third-party libraries that only
# its .cpp files use go under PRIVATE, so they never reach the layers above.
function(tarso_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC tarso_common ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# tarso_find_library(<imported target> HEADER <header> NAMES <library names>...): a third-party
# library without CMake or pkg-config files, as an imported target.
function(tarso_find_library target)
  cmake_parse_arguments(ARG "" "HEADER" "NAMES" ${ARGN})
  string(MAKE_C_IDENTIFIER ${target} id)
  find_path(${id}_INCLUDE_DIR ${ARG_HEADER} REQUIRED)
  find_library(${id}_LIBRARY NAMES ${ARG_NAMES} REQUIRED)
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${id}_LIBRARY}
                                             INTERFACE_INCLUDE_DIRECTORIES ${${id}_INCLUDE_DIR})
endfunction()
