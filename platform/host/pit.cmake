# The 8254 timer model, shared by the simulated PC and the Linux build.
add_library(kestrel_pit ${CMAKE_CURRENT_LIST_DIR}/pit8254.cpp)
target_link_libraries(kestrel_pit PUBLIC kestrel_include)
