# All 683 sectors with U1 through the bus driver: virtual time split into
# disk jobs and bus, and speed against real time.
add_executable(disk_read_bench ${CMAKE_CURRENT_LIST_DIR}/disk_read_bench.cpp)
target_link_libraries(disk_read_bench PRIVATE kestrel_busdriver kestrel_simpc kestrel_include)
