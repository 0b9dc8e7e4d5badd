# The images the program carries, generated at build time from code.
#
# zg-resgen (tools/resgen, with the material generator of materials/) draws
# the wall textures, the sky, the bitmaps and the icon, compresses them with our DXT1 encoder and writes, into
# ${CMAKE_BINARY_DIR}/resources, the image files plus resources.S (one
# .incbin per file) and resource_table.cpp (registers the table with
# zg::RegisterResources at start-up). zg_resources is an OBJECT library:
# linked straight into an executable, none of its objects can be dropped.
#
# The generator is a host tool that runs during the build, so it is always
# built optimised and without sanitizers, with the encoder compiled in.
file(GLOB ZG_RESGEN_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tools/resgen/*.cpp ${PROJECT_SOURCE_DIR}/materials/*.cpp
     ${PROJECT_SOURCE_DIR}/platform/dxt/*.cpp)
add_executable(zg-resgen ${ZG_RESGEN_SOURCES})
target_include_directories(zg-resgen PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
set_property(TARGET zg-resgen PROPERTY COMPILE_OPTIONS -O3 -Wall -Wextra -Werror)
set_property(TARGET zg-resgen PROPERTY LINK_OPTIONS "")
target_link_libraries(zg-resgen PRIVATE Threads::Threads)

set(ZG_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(ZG_RESOURCE_FILES
    ${ZG_RESOURCE_DIR}/BACKGROUND1024.DDS ${ZG_RESOURCE_DIR}/BACKGROUND512_RGB.DDS
    ${ZG_RESOURCE_DIR}/PATH.BMP ${ZG_RESOURCE_DIR}/GENERATOR.BMP ${ZG_RESOURCE_DIR}/UPARROW.BMP
    ${ZG_RESOURCE_DIR}/ICON101.BMP)
foreach(i RANGE 67)
  list(APPEND ZG_RESOURCE_FILES ${ZG_RESOURCE_DIR}/TEX${i}.DDS)
endforeach()
set(ZG_RESOURCE_SOURCES ${ZG_RESOURCE_DIR}/resources.S ${ZG_RESOURCE_DIR}/resource_table.cpp)

# Runs again only when the generator (its sources or the encoder) changes.
add_custom_command(
  OUTPUT ${ZG_RESOURCE_FILES} ${ZG_RESOURCE_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZG_RESOURCE_DIR}
  COMMAND zg-resgen ${ZG_RESOURCE_DIR}
  DEPENDS zg-resgen
  COMMENT "Generating the program's images"
  VERBATIM)
set_source_files_properties(${ZG_RESOURCE_DIR}/resources.S PROPERTIES OBJECT_DEPENDS "${ZG_RESOURCE_FILES}")

add_library(zg_resources OBJECT ${ZG_RESOURCE_SOURCES})
target_include_directories(zg_resources PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
target_link_libraries(zg_resources PUBLIC zg_platform)
