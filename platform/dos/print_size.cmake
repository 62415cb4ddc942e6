# Prints the size of the .COM after each build (the linker script refuses
# one above 48 KB).
file(SIZE ${FILE} size)
math(EXPR kb "(${size} + 1023) / 1024")
message(STATUS "KESTREL.COM: ${size} bytes (${kb} KB of 48 KB)")
