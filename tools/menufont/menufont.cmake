# The menus' font, generated at build time.
#
# zg-menufont (tools/menufont) rasterizes DejaVu Sans with FreeType into the
# glyph table and coverage bytes of platform/win32/menu_font.h and writes them
# as ${CMAKE_BINARY_DIR}/platform/menu_font_data.cpp, which becomes part of
# zg_platform. Nothing generated is committed; the program needs no font
# file at run time.
#
# Needs FREETYPE and ZG_FONT_DIR from tools/fontgen/fontgen.cmake. Built
# optimised and without sanitizers, as a host tool.
set(ZG_MENU_FACE ${ZG_FONT_DIR}/DejaVuSans.ttf)
set(ZG_MENU_PIXELS 12)
if(NOT EXISTS ${ZG_MENU_FACE})
  message(FATAL_ERROR "The font ${ZG_MENU_FACE} is missing: the menus' font is made from it. "
                      "Install fonts-dejavu-core (scripts/install-deps.sh) or set ZG_FONT_DIR.")
endif()

add_executable(zg-menufont ${PROJECT_SOURCE_DIR}/tools/menufont/main.cpp)
set_property(TARGET zg-menufont PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra -Werror)
set_property(TARGET zg-menufont PROPERTY LINK_OPTIONS "")
target_link_libraries(zg-menufont PRIVATE PkgConfig::FREETYPE)

set(ZG_MENU_FONT_SOURCE ${CMAKE_BINARY_DIR}/platform/menu_font_data.cpp)
add_custom_command(
  OUTPUT ${ZG_MENU_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/platform
  COMMAND zg-menufont --face ${ZG_MENU_FACE} --pixels ${ZG_MENU_PIXELS} --out ${ZG_MENU_FONT_SOURCE}
  DEPENDS zg-menufont ${ZG_MENU_FACE}
  COMMENT "Generating the menus' font"
  VERBATIM)
target_sources(zg_platform PRIVATE ${ZG_MENU_FONT_SOURCE})
