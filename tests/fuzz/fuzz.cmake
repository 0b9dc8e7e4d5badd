# Fuzz targets. Each tests/fuzz/fuzz_NAME.cpp defines LLVMFuzzerTestOneInput
# over the real code.
#
# In every build each is linked with replay_main.cpp as replay_NAME, and
# ctest replays the kept inputs of tests/fuzz/cases/NAME through it (the
# inputs that once failed and a few hand-made edge cases) and the corpus the
# fuzzing has kept so far, tests/fuzz/corpus/NAME (see scripts/fuzz.sh).
#
# With -DZIGGURAT_FUZZ=ON (clang only; the whole build then carries the
# address and undefined-behaviour sanitizers and the fuzzer's coverage
# instrumentation) each is also built as a libFuzzer program fuzz_NAME.
# scripts/fuzz.sh builds and runs them; scripts/fuzz-corpus.sh makes their
# seed corpora.
set(ZG_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)
set(ZG_FUZZ_ALL_LIBS "$<LINK_GROUP:RESCAN,zg_demo,zg_shell,zg_overlay,zg_textures,zg_platform>")

function(zg_fuzz_target name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(srcs ${ZG_FUZZ_DIR}/fuzz_${name}.cpp ${A_SOURCES})
  add_executable(replay_${name} ${srcs} ${ZG_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE ${A_DEPS})
  add_test(NAME fuzz_replay.${name} COMMAND replay_${name} ${ZG_FUZZ_DIR}/cases/${name} ${ZG_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
  if(ZIGGURAT_FUZZ)
    add_executable(fuzz_${name} ${srcs})
    target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

zg_fuzz_target(dds DEPS zg_textures zg_platform)
zg_fuzz_target(bmp DEPS zg_textures zg_platform)
zg_fuzz_target(input_script DEPS zg_platform)
# The shell is linked with the demo, the application it is built for.
zg_fuzz_target(command_line DEPS ${ZG_FUZZ_ALL_LIBS})
zg_fuzz_target(tex_dds SOURCES ${PROJECT_SOURCE_DIR}/tools/tex/dds_file.cpp DEPS zg_textures zg_platform)
zg_fuzz_target(overlay DEPS zg_overlay zg_platform)
# The picture readers of the user's own wall textures and the texture tool.
zg_fuzz_target(png DEPS zg_platform)
zg_fuzz_target(jpeg DEPS zg_platform)
zg_fuzz_target(tga DEPS zg_platform)
zg_fuzz_target(own_dds DEPS ${ZG_FUZZ_ALL_LIBS} zg_materials)
