# Prints the size of the .COM after each build (the linker script refuses
# one above 48 KB).
file(SIZE ${FILE} size)
math(EXPR kb "(${size} + 1023) / 1024")
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${size} bytes (${kb} KB of 48 KB)")
