/* A .COM of this runtime: loaded by DOS at offset 0x100 of its PSP, in two
   segments. The code segment is the PSP's (CS): the code alone, up to 64 KB.
   The data segment (DS = ES = SS, set by start.S) starts at the first 4 KB
   boundary of the file past the code and holds the read-only data, the
   written data, the stack and the start of the heap; the heap goes on past
   64 KB when the runtime could switch on 32-bit offsets. Written data never
   shares a page with code: a CPU emulator retranslates the code of any 4 KB
   page that is written to, and a bus wait writes the driver's globals all
   the time. A 386 does not care. Offset 0 of the data segment holds no
   object, so that no address of one is a null pointer. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    __code_end = .;

    /* Where the data segment's first byte lies, as an offset of the code
       segment; its paragraph number is start.S's to load into DS. */
    __data_base = ALIGN(__code_end, 4096) - 16;
    __data_paragraph = __data_base / 16;

    .rodata 16 : AT(__data_base + 16) { *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
    .data ALIGN(16) : AT(__data_base + ADDR(.data)) {
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    __com_end = __data_base + .;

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
    /* Paragraphs from the PSP to the top of the stack: what DOS must give. */
    __stack_paragraphs = __data_paragraph + __stack_top / 16;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) }
}

ASSERT(__code_end <= 0x10000, "the .COM's code does not fit in its 64 KB segment")
ASSERT(__stack_top <= 0xFFF0, "the .COM's data and stack do not fit in their 64 KB segment")
/* DOS loads a .COM of at most 64 KB less the PSP and a word of stack. */
ASSERT(__com_end - 0x100 <= 0xFF00 - 2, "the .COM file is larger than DOS loads")
