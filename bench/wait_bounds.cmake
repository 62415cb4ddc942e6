# The bounds of the driver's calibrated waits at each port access cost.
add_executable(wait_bounds_bench ${CMAKE_CURRENT_LIST_DIR}/wait_bounds_bench.cpp)
target_link_libraries(wait_bounds_bench PRIVATE kestrel_busdriver kestrel_simpc kestrel_test_devices
                      kestrel_include)
