| A loop heavy in memory operands, MOVEM, MULU/DIVU and branches, for the speed benchmark.
	.section .vectors,"a"
	.long	0x00FF00, start, 0, 0
	.text
	.globl	start
start:
	lea	0x2000,%a0
	lea	0x3000,%a1
	moveq	#0,%d4
	move.w	#63,%d7
inner:
	movem.l	%d0-%d3/%a2-%a3,-(%sp)
	move.l	(%a0)+,%d1
	add.l	%d1,(%a1)+
	move.w	%d1,%d2
	mulu.w	%d2,%d3
	divu.w	#7,%d3
	move.w	%d3,-4(%a1)
	movem.l	(%sp)+,%d0-%d3/%a2-%a3
	cmp.w	#100,%d1
	bcs.s	1f
	addq.l	#1,%d4
1:	tst.b	3(%a0,%d4.w)
	beq.s	2f
	add.w	8(%a1),%d5
2:	dbra	%d7,inner
	bra.s	start
