# kestrel's timing on the real clock: delay_long(16) and the calibration,
# through the Linux port layer with a register set that needs no hardware.
if(TARGET kestrel_realpc_platform)
  add_executable(linux_clock_bench ${CMAKE_CURRENT_LIST_DIR}/linux_clock_bench.cpp)
  target_link_libraries(linux_clock_bench PRIVATE kestrel_busdriver kestrel_realpc_platform)
endif()
