# The bus driver's busy waits on the simulated PC: speed against real time.
add_executable(busy_wait_bench ${CMAKE_CURRENT_LIST_DIR}/busy_wait_bench.cpp)
target_link_libraries(busy_wait_bench PRIVATE kestrel_busdriver kestrel_simpc kestrel_test_devices
                      kestrel_include)
