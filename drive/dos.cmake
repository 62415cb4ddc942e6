# The simulated 1541's DOS: D64 images, channels, directory, files, the
# command channel, and the timing of disk jobs.
add_library(kestrel_drive_dos
  ${CMAKE_CURRENT_LIST_DIR}/d64_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d64_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_disk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_mechanics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_disk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_dos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_command.cpp)
target_link_libraries(kestrel_drive_dos PUBLIC kestrel_drive_bus kestrel_include)
