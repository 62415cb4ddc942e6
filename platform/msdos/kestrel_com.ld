/* KESTREL.COM: one segment, loaded by DOS at offset 0x100 of its PSP.
   Code, data, stack and the start of the heap share that segment; the heap
   goes on past 64 KB when the runtime could switch on 32-bit offsets. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
    /* Written data starts on a page of its own: a CPU emulator retranslates
       the code of any 4 KB page that is written to, and a bus wait writes
       the driver's globals all the time. A 386 does not care. A program
       that defines __data_after_code_page (--defsym) starts it at the
       first page past the code instead, read-only data or not: the page
       holds no code either way, and the file keeps no padding after a
       long .rodata. */
    . = DEFINED(__data_after_code_page)
            ? MAX(ALIGN(16), ALIGN(ADDR(.text) + SIZEOF(.text), 4096))
            : ALIGN(4096);
    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    __com_end = .;

    /* Not in the file: start.S clears it. */
    .bss (NOLOAD) : {
        . = ALIGN(16);
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        . += 8192;
        . = ALIGN(16);
        __stack_top = .;
    }
    __heap_start = __stack_top;
    __stack_paragraphs = __stack_top / 16;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) }
}

ASSERT(__stack_top <= 0xFFF0, "KESTREL.COM: code, data and stack do not fit in 64 KB")
ASSERT(__com_end - 0x100 <= 48 * 1024, "KESTREL.COM is larger than 48 KB")
