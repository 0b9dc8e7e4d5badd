# Benchmarks: each prints figures a script can read.
add_executable(bench_raster
  ${PROJECT_SOURCE_DIR}/bench/bench_raster.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_workloads.cpp
  ${PROJECT_SOURCE_DIR}/bench/bench_render_raster.cpp)
target_link_libraries(bench_raster PRIVATE zg_raster)
target_include_directories(bench_raster PRIVATE ${PROJECT_SOURCE_DIR})
