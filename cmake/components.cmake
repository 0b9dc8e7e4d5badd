# zg_library(NAME DIRS dir... [DEPS target...])
# A static library of every .cpp under the given folders. The public include
# path is the repository root plus platform/include, so code writes
# #include "platform/win32.h" or #include "shell/gantry.h".
function(zg_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// ${name} has no units yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# zg_test(NAME DIRS dir... DEPS target... [ENV VAR=value...])
# One GoogleTest executable of every .cpp under the given test folders. Its
# tests run with the given environment; by default ZIGGURAT_RENDERER=software,
# so that the hardware devices draw with the rasterizer whose pictures the
# tests check (the OpenGL renderer has its own suite, test_gl).
function(zg_test name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;ENV" ${ARGN})
  if(NOT A_ENV)
    set(A_ENV ZIGGURAT_RENDERER=software)
  endif()
  set(srcs)
  foreach(dir IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(ZIGGURAT_SANITIZE)
    # The tests' own units, instrumented all the same, at -O1 under the
    # sanitizers: they take most of that build's time at -O2. The code under
    # test keeps its levels, and the normal build compiles the tests at -O2
    # for the warnings that need the optimizer.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZIGGURAT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZIGGURAT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ENVIRONMENT "${A_ENV}")
endfunction()
