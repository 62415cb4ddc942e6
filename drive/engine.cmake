# Test devices and the bus trace belong with the bus itself; the drive's bus
# engine is a library of its own on top of it.
target_sources(kestrel_drive_bus PRIVATE scripted_device.cpp vcd_trace.cpp)

add_library(kestrel_drive_engine drive_timing.cpp bus_engine.cpp bus_engine_protocol.cpp
                                 drive1541.cpp)
target_link_libraries(kestrel_drive_engine PUBLIC kestrel_drive_bus kestrel_include)
