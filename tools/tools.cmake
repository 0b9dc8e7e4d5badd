# Command-line tools for users: build/ziggurat-tex looks at the images the
# program carries and at DDS files. It links the same generated resource
# table as the program.
file(GLOB ZG_TEX_TOOL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tex/*.cpp)
add_executable(ziggurat-tex ${ZG_TEX_TOOL_SOURCES})
target_link_libraries(ziggurat-tex PRIVATE "$<LINK_GROUP:RESCAN,zg_textures,zg_platform>")
if(TARGET zg_resources)
  target_link_libraries(ziggurat-tex PRIVATE zg_resources)
endif()
