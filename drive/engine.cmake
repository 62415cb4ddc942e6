# Test devices and the bus trace belong with the bus itself; the drive's bus
# engine is a library of its own on top of it.
set(engine_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(kestrel_drive_bus PRIVATE ${engine_dir}/scripted_device.cpp
                                         ${engine_dir}/vcd_trace.cpp)

add_library(kestrel_drive_engine
            ${engine_dir}/drive_timing.cpp ${engine_dir}/bus_engine.cpp
            ${engine_dir}/bus_engine_protocol.cpp ${engine_dir}/drive1541.cpp)
target_link_libraries(kestrel_drive_engine PUBLIC kestrel_drive_bus kestrel_include)
