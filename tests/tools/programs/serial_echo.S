| Sets the RS-232C port (SCC channel A) to 9600 baud, 8 data bits, no parity, one stop bit, sends
| a greeting polling the transmit-buffer-empty bit, then echoes every byte it receives.

        .equ    SCC_A_COMMAND, 0xE98005
        .equ    SCC_A_DATA, 0xE98007

        .section .reset, "a"
        .long   0x00002000, start

        .macro  WR reg, value
        move.b  #\reg,(%a1)
        move.b  #\value,(%a1)
        .endm

        .text
start:
        move.w  #0x2700,%sr
        lea     SCC_A_COMMAND,%a1
        WR      9, 0x80                 | reset channel A
        WR      4, 0x44                 | clock x16, one stop bit, no parity
        WR      3, 0xC0                 | receiver: 8 bits
        WR      5, 0xE2                 | transmitter: DTR, 8 bits, RTS
        WR      11, 0x56                | clocks from the baud-rate generator
        WR      12, 14                  | time constant 14: 5 MHz / (2 x 16 x 16) = 9600 baud
        WR      13, 0
        WR      14, 0x03                | generator on, from the chip clock
        WR      3, 0xC1                 | receiver on
        WR      5, 0xEA                 | transmitter on
        lea     greeting,%a0
1:      move.b  (%a0)+,%d0
        beq.s   echo
        bsr     send
        bra.s   1b
echo:
        btst    #0,(%a1)                | RR0: a received character
        beq.s   echo
        move.b  SCC_A_DATA,%d0
        bsr     send
        bra.s   echo

send:
        btst    #2,(%a1)                | RR0: transmit buffer empty
        beq.s   send
        move.b  %d0,SCC_A_DATA
        rts

greeting:
        .asciz  "Hello from the X68000 RS-232C port\r\n"
