# The drive's talker against a fast scripted listener: bytes a second in
# virtual time and speed against real time.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE kestrel_drive_engine kestrel_test_devices kestrel_include)
