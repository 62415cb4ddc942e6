# The cold drive at the slow setting against the driver's waits: the motor
# stopped, the first OPEN after power-on, and how long the driver waits.
add_executable(cold_drive_bench ${CMAKE_CURRENT_LIST_DIR}/cold_drive_bench.cpp)
target_link_libraries(cold_drive_bench PRIVATE kestrel_busdriver kestrel_simpc kestrel_include)
