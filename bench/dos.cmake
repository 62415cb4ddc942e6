# The drive's DOS alone: a whole-disk block read and a full directory
# listing through the DriveDos interface; real time and virtual disk time.
add_executable(dos_bench ${CMAKE_CURRENT_LIST_DIR}/dos_bench.cpp)
target_link_libraries(dos_bench PRIVATE kestrel_drive_dos kestrel_include)
