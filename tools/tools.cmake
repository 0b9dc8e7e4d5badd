# Command-line tools built next to the program.

# ziggurat-tex: looks at and makes textures with the texture toolkit.
file(GLOB ZG_TEX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tex/*.cpp)
add_executable(ziggurat-tex ${ZG_TEX_SOURCES})
target_link_libraries(ziggurat-tex PRIVATE zg_textures zg_platform)
