# ns per timer read on the simulated PC's busy-wait paths.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(pit_bench ${CMAKE_CURRENT_LIST_DIR}/pit_read.cpp)
  target_link_libraries(pit_bench PRIVATE kestrel_pit benchmark::benchmark)
endif()
