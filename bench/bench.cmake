# Benchmarks. They may link Debian libraries the program itself never uses, to print their
# figures beside ours.
add_executable(bench_dxt bench/bench_dxt.cpp)
target_link_libraries(bench_dxt PRIVATE zg_dxt)
target_compile_definitions(bench_dxt PRIVATE ZIGGURAT_BINARY_DIR="${PROJECT_BINARY_DIR}")
find_path(ZG_STB_DXT_DIR stb_dxt.h PATH_SUFFIXES stb)
if(ZG_STB_DXT_DIR)
  target_include_directories(bench_dxt PRIVATE ${ZG_STB_DXT_DIR})
  target_compile_definitions(bench_dxt PRIVATE BENCH_HAVE_STB_DXT=1)
endif()
find_path(ZG_SQUISH_INCLUDE squish.h)
find_library(ZG_SQUISH_LIBRARY squish)
if(ZG_SQUISH_INCLUDE AND ZG_SQUISH_LIBRARY)
  target_include_directories(bench_dxt PRIVATE ${ZG_SQUISH_INCLUDE})
  target_link_libraries(bench_dxt PRIVATE ${ZG_SQUISH_LIBRARY})
  target_compile_definitions(bench_dxt PRIVATE BENCH_HAVE_SQUISH=1)
endif()

# The Fourier mipmaps and their transform beside FFTW's.
find_path(ZG_FFTW_INCLUDE fftw3.h)
find_library(ZG_FFTWF_LIBRARY fftw3f)
if(ZG_FFTW_INCLUDE AND ZG_FFTWF_LIBRARY)
  add_executable(bench_fourier bench/bench_fourier.cpp)
  target_include_directories(bench_fourier PRIVATE ${ZG_FFTW_INCLUDE})
  target_link_libraries(bench_fourier PRIVATE zg_textures zg_platform ${ZG_FFTWF_LIBRARY})
endif()

# The rasterizer on the workloads of the benchmark definition, drawn through
# the platform's Direct3D device.
add_executable(bench_raster
  bench/bench_raster.cpp
  bench/bench_workloads.cpp
  bench/bench_render_device.cpp)
target_link_libraries(bench_raster PRIVATE zg_platform zg_reference)

# A benchmark of the demo's own code, with the program's own textures from
# the generated resource table.
function(zg_demo_bench name)
  add_executable(${name} bench/${name}.cpp)
  target_link_libraries(${name} PRIVATE
    "$<LINK_GROUP:RESCAN,zg_demo,zg_shell,zg_overlay,zg_textures,zg_platform>")
  if(TARGET zg_resources)
    target_link_libraries(${name} PRIVATE zg_resources)
  endif()
endfunction()

# The demo's scene on a fixed ride through the maze.
zg_demo_bench(bench_scene)

# A Direct3D rebuild of the real program, from the command to the next frame:
# runs build/ziggurat headless as a child process.
add_executable(bench_rebuild bench/bench_rebuild.cpp)
target_link_libraries(bench_rebuild PRIVATE zg_platform)
if(TARGET ziggurat)
  add_dependencies(bench_rebuild ziggurat)
endif()

# OpenGL's own time to take the wall textures compressed, the floor of the
# OpenGL renderer's load time.
add_executable(bench_gl_upload bench/bench_gl_upload.cpp)
target_link_libraries(bench_gl_upload PRIVATE zg_gl)

# The comparison view's sources: the time to make each shown wall texture's
# source and heat map, and the error figures of its DXT1 texture.
zg_demo_bench(bench_wall_sources)

# The user's own wall textures: photographs made into DXT1 wall textures on
# every core, cold and from the cache.
zg_demo_bench(bench_own_textures)
target_compile_definitions(bench_own_textures PRIVATE ZIGGURAT_BINARY_DIR="${PROJECT_BINARY_DIR}")
# --reference draws the capture frames through the reference renderer too.
target_link_libraries(bench_scene PRIVATE zg_reference)
target_compile_definitions(bench_scene PRIVATE ZIGGURAT_BINARY_DIR="${PROJECT_BINARY_DIR}")
