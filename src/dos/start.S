// The DOS start-up code and the program's interrupt handlers.
//
// DOS loads the program with CS:IP and SS:SP from the .EXE header and
// DS = ES = the program segment prefix (PSP). The start-up code points DS
// and ES at the data segment (the one SS names), gives a 32-bit stack
// pointer whose upper half is 0 (the compiled code addresses the stack
// through ESP), clears .bss, hands back to DOS the memory beyond the stack
// and calls DosMain (start.cpp) with the PSP's segment.
//
// The handlers keep their state in the code segment, which they reach
// whatever DS holds when they are called:
//   int 23h (Ctrl-C, called by DOS) ends the run at once with status 255
//     (through the host layer, which gives back the extended memory held);
//   int 1Bh (Ctrl-Break, called by the BIOS keyboard handler, where DOS
//     may not be called) marks a break, which the host layer answers at its
//     next DOS call by ending the run with 255;
//   int 24h (critical error) never asks "Abort, Retry, Ignore, Fail": it
//     keeps the device error code and fails the DOS call at once.
// DOS restores the int 23h and int 24h vectors from the PSP when the
// program ends; int 1Bh is the program's to restore, which DosTerminate
// does.

        .code16

        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        // The compiled code is 386 code: on an 8086 or a 286 say so and end
        // with status 1. FLAGS bits 12 to 15 are always set on an 8086 and
        // always clear on a 286 in real mode; a 386 keeps what is written.
        pushf
        popw    %ax
        movw    %ax, %cx
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      not_a_386
        orw     $0xF000, %cx
        pushw   %cx
        popf
        pushf
        popw    %ax
        testw   $0xF000, %ax
        jz      not_a_386
        andw    $0x0FFF, %cx
        pushw   %cx
        popf
        movw    %ds, %bx                // the PSP
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:data_segment
        cli
        movl    $__stack_top, %esp
        sti
        cld
        // .bss is not in the file: clear it.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // Keep the PSP, the code and the data segment up to the stack's top;
        // the rest of the block DOS gave goes back to DOS.
        movw    %ss, %ax
        subw    %bx, %ax
        addw    $__data_paragraphs, %ax
        pushw   %bx
        movw    %bx, %es
        movw    %ax, %bx
        movb    $0x4A, %ah
        int     $0x21
        popw    %bx
        movw    %ds, %ax
        movw    %ax, %es
        movzwl  %bx, %eax
        pushl   %eax
        calll   DosMain
        // DosMain does not return; should it, the run ends with status 255.
        movw    $0x4CFF, %ax
        int     $0x21

not_a_386:
        pushw   %cs
        popw    %ds
        movw    $not_a_386_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

not_a_386_text:
        .ascii  "QuibTrak needs a 386 or later.\r\n$"

        .text

// void DosInstallHandlers(void): keeps the int 1Bh vector found, then
// points int 1Bh, 23h and 24h at the handlers below.
        .globl  DosInstallHandlers
DosInstallHandlers:
        pushl   %ebx
        pushw   %es
        movw    $0x351B, %ax            // get the int 1Bh vector into ES:BX
        int     $0x21
        movw    %bx, %cs:old_break_offset
        movw    %es, %cs:old_break_segment
        movb    $1, %cs:break_hooked
        popw    %es
        pushw   %ds
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $break_handler, %dx
        movw    $0x251B, %ax
        int     $0x21
        movw    $ctrl_c_handler, %dx
        movw    $0x2523, %ax
        int     $0x21
        movw    $critical_error_handler, %dx
        movw    $0x2524, %ax
        int     $0x21
        popw    %ds
        popl    %ebx
        retl

// void DosTerminate(int status): restores int 1Bh and ends the program
// with the low byte of status as its exit status.
        .globl  DosTerminate
DosTerminate:
        movb    4(%esp), %al
terminate:                              // AL = exit status, DS = anything
        movb    %al, %cl
        cmpb    $0, %cs:break_hooked
        je      1f
        movw    %cs:old_break_offset, %dx
        movw    %cs:old_break_segment, %ds
        movw    $0x251B, %ax
        int     $0x21
1:      movb    %cl, %al
        movb    $0x4C, %ah
        int     $0x21
        jmp     1b

// int DosTakeBreak(void): 1 when Ctrl-Break was pressed since the last
// call, else 0.
        .globl  DosTakeBreak
DosTakeBreak:
        xorl    %eax, %eax
        xchgb   %al, %cs:break_pending
        retl

// int DosTakeCriticalError(void): the device error code of the last
// critical error since the last call (0 to 255), or -1 when there was none.
        .globl  DosTakeCriticalError
DosTakeCriticalError:
        xorl    %eax, %eax
        xchgb   %al, %cs:critical_pending
        testb   %al, %al
        jz      1f
        movzbl  %cs:critical_code, %eax
        retl
1:      decl    %eax
        retl

// int 1Bh: Ctrl-Break.
break_handler:
        movb    $1, %cs:break_pending
        iret

// int 23h: Ctrl-C, called by DOS on the program's stack at a point where
// every DOS call may be made; DS may be another segment's (a read into
// DOS memory). DosInterrupted (host_dos.cpp) gives back what DOS does not
// and ends the run with 255.
ctrl_c_handler:
        movw    %cs:data_segment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        calll   DosInterrupted
        movb    $0xFF, %al              // DosInterrupted does not return
        jmp     terminate

// int 24h: a critical error. AH holds the allowed answers, the low byte of
// DI the device error code. The call is failed (AL = 3) when DOS allows
// that (DOS 3.1 and later, nearly always); otherwise DOS would turn Fail
// into Abort, and the handler instead returns to the program as if the
// call had failed: it drops DOS's frame, takes back the registers the
// program had at its int 21h and sets the carry flag, with AX = 83
// ("fail on INT 24").
critical_error_handler:
        movw    %di, %cs:critical_code_word
        movb    $1, %cs:critical_pending
        testb   $0x08, %ah
        jz      1f
        movb    $3, %al
        iret
1:      addw    $6, %sp
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        movw    $83, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        iret

// The handlers' state, in the code segment.
        .balign 2
data_segment:           .word 0
old_break_offset:       .word 0
old_break_segment:      .word 0
critical_code_word:
critical_code:          .byte 0, 0
critical_pending:       .byte 0
break_pending:          .byte 0
break_hooked:           .byte 0
        .balign 2

// The stack is data: no executable-stack note for the linker to warn about.
        .section .note.GNU-stack, "", @progbits
