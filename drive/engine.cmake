# Test devices and the bus trace belong with the bus itself; the drive's bus
# engine is a library of its own on top of it.
target_sources(kestrel_drive_bus PRIVATE scripted_device.cpp vcd_trace.cpp)
