# Fault devices for the simulated desk: the drive's power switch, a line
# held low, a line that glitches.
add_library(kestrel_drive_faults
  ${CMAKE_CURRENT_LIST_DIR}/fault_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stuck_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_glitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_power.cpp)
target_link_libraries(kestrel_drive_faults PUBLIC kestrel_drive_engine kestrel_drive_bus kestrel_include)
