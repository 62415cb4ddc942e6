# A long file from the simulated drive through the bus driver: virtual
# bytes a second and speed against real time.
add_executable(transfer_bench ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp)
target_link_libraries(transfer_bench PRIVATE kestrel_busdriver kestrel_simpc kestrel_include)
