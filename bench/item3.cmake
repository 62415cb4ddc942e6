# Menu item (3) on the demo disk: the whole disk to "testdisk.d64" as the
# program does it, and its virtual time split by what it is spent on.
add_executable(item3_bench ${CMAKE_CURRENT_LIST_DIR}/item3_bench.cpp)
target_link_libraries(item3_bench PRIVATE kestrel_frontend kestrel_simpc kestrel_console
                      kestrel_include)
