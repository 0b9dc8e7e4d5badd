# The overlay's font, generated at build time.
#
# zg-fontgen (tools/fontgen) rasterizes two DejaVu faces with FreeType into
# the 256 x 256 coverage map and the two glyph tables of overlay/font_data.h
# and writes them as ${CMAKE_BINARY_DIR}/overlay/font_data.cpp, which becomes
# part of zg_overlay. Nothing generated is committed.
#
# The generator is a host tool that runs during the build, so it is always
# built optimised and without sanitizers.
pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
if(NOT FREETYPE_FOUND)
  message(FATAL_ERROR "FreeType (pkg-config freetype2) is missing: the overlay's font is made with it. "
                      "Install libfreetype-dev (scripts/install-deps.sh).")
endif()

set(ZG_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Where the DejaVu TrueType faces are")
# The large face is the condensed cut of the family: the help window's
# 80-column lines and its title then fit the 640-unit overlay frame.
set(ZG_FONT_LARGE ${ZG_FONT_DIR}/DejaVuSansCondensed-Bold.ttf)
set(ZG_FONT_SMALL ${ZG_FONT_DIR}/DejaVuSans.ttf)
foreach(face ${ZG_FONT_LARGE} ${ZG_FONT_SMALL})
  if(NOT EXISTS ${face})
    message(FATAL_ERROR "The font ${face} is missing: the overlay's font is made from it. "
                        "Install fonts-dejavu-core and fonts-dejavu-extra (scripts/install-deps.sh) or set ZG_FONT_DIR.")
  endif()
endforeach()

file(GLOB ZG_FONTGEN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/fontgen/*.cpp)
add_executable(zg-fontgen ${ZG_FONTGEN_SOURCES})
target_compile_definitions(zg-fontgen PRIVATE
  ZG_FONTGEN_LARGE_FACE="${ZG_FONT_LARGE}" ZG_FONTGEN_SMALL_FACE="${ZG_FONT_SMALL}")
set_property(TARGET zg-fontgen PROPERTY COMPILE_OPTIONS -O3 -Wall -Wextra -Werror)
set_property(TARGET zg-fontgen PROPERTY LINK_OPTIONS "")
target_link_libraries(zg-fontgen PRIVATE PkgConfig::FREETYPE)

set(ZG_FONT_SOURCE ${CMAKE_BINARY_DIR}/overlay/font_data.cpp)
# Runs again when the generator or a face changes.
add_custom_command(
  OUTPUT ${ZG_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/overlay
  COMMAND zg-fontgen --large ${ZG_FONT_LARGE} --small ${ZG_FONT_SMALL} --out ${ZG_FONT_SOURCE}
  DEPENDS zg-fontgen ${ZG_FONT_LARGE} ${ZG_FONT_SMALL}
  COMMENT "Generating the overlay's font"
  VERBATIM)
target_sources(zg_overlay PRIVATE ${ZG_FONT_SOURCE})
