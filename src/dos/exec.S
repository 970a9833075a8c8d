// int DosExec(const char* program, const void* parameters): runs program
// (int 21h AX=4B00h) with the EXEC parameter block at parameters, both in
// the data segment; 0 when it ran, else the DOS error code. DOS 2 keeps no
// register over EXEC, SS:SP included: they are kept in the code segment.
// For the DOS test program (DOSHOST.EXE), which measures how much memory
// QUIBTRAK.EXE needs.
        .code16
        .text
        .globl  DosExec
DosExec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    24(%esp), %dx           // program (after 20 bytes pushed and
        movw    28(%esp), %bx           // the 4-byte return address)
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        cld
        popw    %es
        popw    %ds
        jc      1f
        xorl    %eax, %eax
        jmp     2f
1:      movzwl  %ax, %eax
2:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .balign 4
saved_esp:      .long 0
saved_ss:       .word 0

// The stack is data: no executable-stack note for the linker to warn about.
        .section .note.GNU-stack, "", @progbits
