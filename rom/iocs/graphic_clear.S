// Clearing the whole graphic VRAM fast enough to be used as a screen wipe: eight long registers of
// zero stored with one movem.l, from the end down.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.

        .text
// void graphic_clear_words(void *end, uint32_t blocks): blocks of 32 bytes below end.
        .globl  graphic_clear_words
graphic_clear_words:
        movem.l %d2-%d7,-(%sp)
        movea.l 28(%sp),%a0
        move.l  32(%sp),%d0
        moveq   #0,%d1
        moveq   #0,%d2
        moveq   #0,%d3
        moveq   #0,%d4
        moveq   #0,%d5
        moveq   #0,%d6
        moveq   #0,%d7
        movea.l %d1,%a1
1:      movem.l %d1-%d7/%a1,-(%a0)
        subq.l  #1,%d0
        bne.s   1b
        movem.l (%sp)+,%d2-%d7
        rts
