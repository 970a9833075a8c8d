/* A small-model DOS .EXE (MZ) laid out by the linker alone.
 *
 * The link writes an ELF file, which objcopy -O binary turns into the .EXE
 * byte for byte by load address (src/dos/CMakeLists.txt): a link whose
 * output format is binary neither drops unreferenced sections
 * (--gc-sections) nor merges equal strings and constants, which costs the
 * program about 2 KB. The .EXE is the 32-byte MZ header, then the code,
 * then the data:
 *
 *   code segment (CS): .text at offset 0, at most 64 KiB
 *   data segment (DS = ES = SS): read-only data, the constructor table,
 *     data, .bss and the stack, at offset 0, at most 64 KiB
 *
 * The header has no relocation entries: DOS relocates SS itself, and the
 * start-up code takes DS and ES from SS. The code segment starts at the
 * load segment (CS = 0 in the header), the data segment DATA_PARAGRAPH
 * paragraphs after it. Minimum extra memory covers .bss and the stack;
 * the maximum asks for everything, and the start-up code gives back what
 * it does not need (int 21h AH=4Ah), so that the caller list can be kept
 * in DOS memory beyond the program.
 */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Bytes of stack below the top of the data segment's used part. A run
   takes about 18.6 KiB at its deepest, while the node configuration is
   read (its 10,000-byte record and a record file are on the stack then,
   below the run's own state); QSTACK.EXE's test keeps watch over the
   rest. */
STACK_BYTES = DEFINED(STACK_BYTES) ? STACK_BYTES : 0x6000;
HEADER_BYTES = 0x20;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                             /* "MZ" */
    SHORT(__image_bytes % 512)                /* bytes in the last page */
    SHORT((__image_bytes + 511) / 512)        /* 512-byte pages, the last one partial */
    SHORT(0)                                  /* relocation entries */
    SHORT(HEADER_BYTES / 16)                  /* header paragraphs */
    SHORT(__extra_paragraphs)                 /* minimum extra paragraphs */
    SHORT(0xFFFF)                             /* maximum extra paragraphs */
    SHORT(__data_paragraph)                   /* SS, relative to the load segment */
    SHORT(__stack_top)                        /* SP */
    SHORT(0)                                  /* checksum (not checked) */
    SHORT(_start)                             /* IP */
    SHORT(0)                                  /* CS, relative to the load segment */
    SHORT(0x1C)                               /* relocation table offset */
    SHORT(0)                                  /* overlay number */
    LONG(0)                                   /* up to the 32 bytes of the header */
  }

  .text 0 : AT(HEADER_BYTES)
  {
    *(.text.start)
    *(.text .text.*)
  }
  __code_bytes = SIZEOF(.text);
  __data_paragraph = (__code_bytes + 15) / 16;

  .data 0 : AT(HEADER_BYTES + __data_paragraph * 16)
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(2);
  }
  __data_bytes = SIZEOF(.data);
  __image_bytes = HEADER_BYTES + __data_paragraph * 16 + __data_bytes;

  .bss (NOLOAD) : ALIGN(2)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }

  . = ALIGN(16);
  __stack_bottom = .;
  __stack_top = __stack_bottom + STACK_BYTES;
  /* Paragraphs of the data segment the program uses, and those of them
     that are not in the file. */
  __data_paragraphs = (__stack_top + 15) / 16;
  __extra_paragraphs = __data_paragraphs - (__data_bytes + 15) / 16;

  /DISCARD/ :
  {
    *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*)
  }
}

ASSERT(__code_bytes <= 0x10000, "the code is over 64 KiB: it does not fit the code segment")
ASSERT(__stack_top <= 0xFFF0, "data, .bss and stack are over 64 KiB: they do not fit the data segment")
ASSERT(_start == 0, "the start-up code must come first")
