# Entry point of KESTREL.COM. DOS jumps here at offset 0x100 with CS = DS =
# ES = SS = the PSP's segment. This part is plain 8086 code: it must be able
# to refuse an 8086 or a 286 before the compiled (386) code runs.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    # An 8086 keeps FLAGS bits 12-15 set; a 286 in real mode keeps them clear.
    pushf
    pop %ax
    mov %ax, %cx
    and $0x0fff, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xf000, %ax
    cmp $0xf000, %ax
    je no_386
    mov %cx, %ax
    or $0xf000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0xf000, %ax
    jz no_386
    push %cx
    popf

    # PSP offset 2: the first paragraph past the memory DOS gave us. The
    # code, data and stack must all lie inside it.
    mov 2, %dx
    mov %cs, %ax
    sub %ax, %dx
    cmp $__stack_paragraphs, %dx
    jb no_memory

    # Ctrl-C and Ctrl-Break must not end the program in the middle of a bus
    # transfer (with the keyboard off, or a file open on the drive): vector
    # 23h (set while DS is still CS) only notes them, for a program that
    # asks platform_stop_requested(). DOS puts the old one back at the exit.
    mov $0x2523, %ax
    mov $dos_note_break, %dx
    int $0x21

    # The data segment (kestrel_com.ld): DS = ES = SS from here on. MOV to
    # SS holds interrupts off until the next instruction has set ESP, whose
    # high half gcc's 16-bit code relies on being 0.
    mov %cs, %ax
    add $__data_paragraph, %ax
    mov %ax, %cs:data_segment
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    movl $__stack_top, %esp
    # DOS loads a .COM as it is; the driver relies on zeroed globals.
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb

    calll dos_start          # gcc's functions return with a 32-bit ret
    mov $0x4c, %ah           # exit with dos_start's result in AL
    int $0x21

no_386:
    mov $need_386, %dx
    jmp refuse
no_memory:
    mov $need_memory, %dx
refuse:
    mov $0x09, %ah
    int $0x21
    mov $0x4c01, %ax
    int $0x21

    .globl dos_note_break
dos_note_break:              # Ctrl-C / Ctrl-Break handler (INT 23h): noted, never an exit
    push %ds                 # DS may be anything here: the flag is in ours
    mov %cs:data_segment, %ds
    movb $1, dos_break_seen
    pop %ds
    iret
data_segment:
    .word 0

    # Printed while DS is still CS: they live with the code.
need_386:
    .ascii "KESTREL needs a 386 or later.\r\n$"
need_memory:
    .ascii "Not enough memory for KESTREL.\r\n$"

    .section .note.GNU-stack, "", @progbits
