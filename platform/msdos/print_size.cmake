# Prints the size of the .COM after each build (the linker script refuses
# one that DOS would not load, or whose code or data outgrow a segment).
file(SIZE ${FILE} size)
math(EXPR kb "(${size} + 1023) / 1024")
get_filename_component(name ${FILE} NAME)
message(STATUS "${name}: ${size} bytes (${kb} KB)")
