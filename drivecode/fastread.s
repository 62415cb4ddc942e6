; kdisk's drive code: reads sectors through the drive's job queue and sends
; them to the PC over the serial bus, two bits a PC clock edge.
;
; The PC clocks with ATN; the drive answers on CLK and DATA. Every edge of
; ATN is the PC's, made when the PC is ready, so a PC that stops for any
; time loses nothing; the PC only relies on the drive reacting to an edge
; within a bounded time, which this code guarantees with interrupts off
; (see README.md: the wait loops below poll ATN at most 14 cycles apart).
;
; An exchange, always begun by the PC, with ATN released at its start:
;   request   5 bytes from the PC, 4 edges a byte, bits 1-0 first: for each
;             pair the PC sets CLK and DATA (pulled = 1) and moves ATN in one
;             write, the first pulling it; the drive samples after the edge.
;             From the first edge on the drive's lines are free.
;   busy      the drive pulls CLK and DATA while it works (jobs run, with
;             interrupts on)
;   ready     the drive pulls CLK only: its frame is waiting (also shown
;             once at the start, before the first request)
;   frame     4 edges a byte, the first pulling ATN; after each edge the
;             drive shows two bits (DATA = the lower, CLK = the upper,
;             pulled = 1) until the PC's next edge.
; Each part has an even number of edges, so ATN is released again at the end.
; Request: op, track, sector, sum low, sum high.
; Frame: kind, track, sector, job result, [256 data bytes], sum low, high.
; Sums are the 8-bit Fletcher pair (lo += b, hi += lo) from $5A/$A5.
;
; Uses RAM, the job queue (slots 0 and 1, buffers $0300 and $0400) and VIA1;
; no ROM routine. Ends by returning to the DOS with the lines released, the
; ATN interrupt back on and no job of its own left running.

        .setcpu "6502"

PB      = $1800         ; VIA1 port B: DATA in 0, DATA out 1, CLK in 2,
                        ; CLK out 3, ATN acknowledge 4, ATN in 7
PA1     = $1801         ; reading it clears the ATN (CA1) flag
IER1    = $180E
ATN_PENDING = $7C       ; set by the DOS's interrupt when it saw ATN
JOBS    = $00           ; job codes of slots 0 and 1
JOB_TS  = $06           ; track, sector of slot 0; slot 1 at +2

; Line values written to PB.
LINES_FREE_REL = $00    ; ATN released: nothing pulled, acknowledge off
LINES_FREE_PUL = $10    ; ATN pulled: nothing pulled, acknowledge on
READY       = $08       ; CLK pulled (ATN released)
BUSY        = $0A       ; CLK and DATA pulled (ATN released)

; Request operations.
; Ops 1-3 are flags: bit 0 queues T/S, bit 1 asks for the next finished
; sector (without it the answer is an empty frame).
OP_QUEUE    = 1
OP_SEND     = 2
OP_QUEUE_SEND = 3
OP_AGAIN    = 4         ; answer with the last frame again
OP_STOP     = 5         ; leave for the DOS once ATN is released

; Frame kinds.
KIND_EMPTY  = 0
KIND_SECTOR = 1
KIND_REFUSED = 2        ; the request's sum was wrong, or it could not be done

; Zero page that the DOS does not need back ($86-$98).
acc     = $86           ; request byte being received
req     = $87           ; op, track, sector, sum lo, sum hi ($87-$8B)
silence = $8C           ; polls left before the drive gives up, 2 bytes
cur     = $8E           ; byte being sent
sumlo   = $8F
sumhi   = $90
head    = $91           ; frame head: kind, track, sector, result ($91-$94)
ptr     = $95           ; the sector's buffer, 2 bytes
last    = $97           ; slot of the frame sent last, $FF for none
slot    = $98           ; scratch slot number

; Polls of a wait for one edge before the drive gives up: 256 x 256
; passes of about 14 cycles, 0.9 s (0 pages counts as 256). Reset at the
; start of each request and each frame, and at every edge.
SILENCE_PAGES = 0

.macro RESET_SILENCE
        lda #SILENCE_PAGES
        sta silence+1
.endmacro

        .segment "START"

; Runs first, from the page that becomes slot 0's buffer once it has run.
start:  sei
        lda #$02                ; the ATN interrupt off while this code runs
        sta IER1
        lda PA1
        lda #0
        sta use
        sta use+1
        lda #$FF
        sta last
        lda #READY              ; the PC waits for this before its first request
        sta PB
        jmp exchange

        .segment "CODE"

exchange:
        jsr receive_request
        lda #BUSY
        sta PB
        jsr check_request       ; carry set: refused
        bcs refused
        lda req
        cmp #OP_STOP
        bne @go
        jmp stop
@go:    ldx last
        cmp #OP_AGAIN
        beq again
        txa                     ; any other request: the last frame arrived,
        bmi @queue              ; its slot is free
        lda #0
        sta use,x
        lda #$FF
        sta last
@queue: lsr req                 ; bit 0: queue T/S
        bcc @send
        ldx #0                  ; a free slot for the job
        lda use
        beq @free
        inx
        lda use+1
        bne refused
@free:  inc use,x
        txa
        asl
        tay
        lda req+1
        sta JOB_TS,y
        lda req+2
        sta JOB_TS+1,y
        lda #$80                ; the job code last: the job loop may look now
        sta JOBS,x
@send:  lsr req                 ; bit 1: send the next finished sector
        bcc empty
        lda use                 ; any job queued or finished?
        ora use+1
        beq empty
        cli                     ; the jobs run in the interrupt
@poll:  ldx #0
        lda use
        beq @other
        lda JOBS
        bpl @done
@other: inx
        lda use+1
        beq @poll
        lda JOBS+1
        bmi @poll
@done:  sei
again:  txa
        bmi empty
        stx last
        jsr sector_frame
        jmp exchange

empty:  lda #KIND_EMPTY
        .byte $2C               ; BIT abs: skips the next LDA
refused:
        lda #KIND_REFUSED
        sta head                ; the rest of the head means nothing here
        jsr head_sum
        jsr send_head
        jsr send_sum
        jmp exchange

; Receives the 5 request bytes into req. The first edge pulls ATN; from
; it on our lines are free (the last frame's bits were read by then).
receive_request:
        RESET_SILENCE
        ldy #0
rx_byte:
        lda #2                  ; two pairs of edges a byte
        sta cur
rx_pair:
        lda #LINES_FREE_PUL
        jsr put_pulled
        jsr sample
        lda #LINES_FREE_REL
        jsr put_released
        jsr sample
        dec cur
        bne rx_pair
        lda acc
        sta req,y
        iny
        cpy #5
        bne rx_byte
        rts

; Reads the PC's two bits into the top of acc (DATA to bit 6, CLK to bit
; 7), some cycles after the store that ended the gate's pull on DATA (the
; line needs them to rise).
sample: lda PB
        lsr                     ; DATA
        ror acc
        lsr
        lsr                     ; CLK
        ror acc
        rts

; Carry clear if the request's sum is right, its op known and a sector it
; names exists on some track (a job for one that does not would never end).
check_request:
        lda #<req
        ldx #3
        jsr sum_zp
        lda sumlo
        cmp req+3
        bne @bad
        lda sumhi
        cmp req+4
        bne @bad
        lda req+2
        cmp #21
        bcs @bad
        lda req+1               ; tracks up to 40 (0 ends at once too)
        cmp #41
        bcs @bad
        lda req                 ; op 0 does nothing but answer
        cmp #OP_STOP+1
        rts
@bad:   sec
        rts

head_sum:
        lda #<head
        ldx #4
; The sum of X bytes (0: 256) from ptr, or from zero page at A.
sum_zp: sta ptr
        lda #0
        sta ptr+1
        lda #$5A
        sta sumlo
        lda #$A5
        sta sumhi
sum_ptr:
        ldy #0
@byte:  lda (ptr),y
        clc
        adc sumlo
        sta sumlo
        clc
        adc sumhi
        sta sumhi
        iny
        dex
        bne @byte
        rts

; Sends slot X's sector: its head, its 256 bytes, the sum.
sector_frame:
        lda #KIND_SECTOR
        sta head
        lda JOBS,x
        sta head+3
        txa
        asl
        tay
        lda JOB_TS,y
        sta head+1
        lda JOB_TS+1,y
        sta head+2
        jsr head_sum
        lda last
        clc
        adc #$03
        sta ptr+1
        lda #0
        sta ptr
        tax
        jsr sum_ptr
        jsr send_head
data_byte:
        lda (ptr),y
        jsr send_byte
        iny
        bne data_byte
send_sum:
        lda sumlo
        jsr send_byte
        lda sumhi
        jmp send_byte

; Shows ready and sends the frame head; Y = 0 after it.
send_head:
        lda #READY
        sta PB
        RESET_SILENCE
        ldy #0
@byte:  lda head,y
        jsr send_byte
        iny
        cpy #4
        bne @byte
        ldy #0
        rts

; Sends A as four edges' worth of bits, low bits first; keeps Y.
send_byte:
        sta cur
        and #$0F
        tax
        lda bits_pulled,x
        jsr put_pulled
        lda bits_released,x
        jsr put_released
        lda cur
        lsr
        lsr
        lsr
        lsr
        tax
        lda bits_pulled,x
        jsr put_pulled
        lda bits_released,x
        jmp put_released

; The lines stay busy until the very end: a PC that sees them free knows
; the DOS answers a few cycles later (the return path releases nothing).
stop:
give_up:
        sei
        lda #BUSY
        sta PB
        cli                     ; let the jobs of our slots finish
@jobs:  lda JOBS
        ora JOBS+1
        bmi @jobs
        sei
        lda PA1                 ; forget the ATN edges of the transfer
        lda #0
        sta ATN_PENDING
        lda #$82
        sta IER1
        lda #LINES_FREE_REL
        sta PB
        ldx #$43                ; the DOS's return address sits above $0143
        txs
        cli
        rts

; put_released / put_pulled: wait for ATN released / pulled, then store A
; in PB. The port is read every 14 cycles (BIT 4, branch 2, DEC zp 5, BNE
; 3), 21 once in 256 turns (BNE 2, DEC zp 5, BNE 3 more), so the store
; lands at most 21 + 3 (branch taken) + 4 (STA) = 28 cycles after the edge.
; After the silence limit (0.92 s without an edge) the drive code ends; each
; edge starts the limit afresh (5 cycles after the store). Keep X and Y; A
; is the stored value no more.
put_released:
        bit PB
        bpl @seen
        dec silence
        bne put_released
        dec silence+1
        bne put_released
        beq give_up
@seen:  sta PB
        lda #SILENCE_PAGES      ; the PC is there: the limit counts from here
        sta silence+1
        rts

put_pulled:
        bit PB
        bmi @seen
        dec silence
        bne put_pulled
        dec silence+1
        bne put_pulled
        beq give_up
@seen:  sta PB
        lda #SILENCE_PAGES
        sta silence+1
        rts

; Line values for a nibble's two bits: bits 1-0 shown after a pulling
; edge (acknowledge on), bits 3-2 after a releasing one (acknowledge off).
; DATA out is bit 1, CLK out bit 3.
bits_pulled:
        .repeat 16, n
        .byte $10 | ((n & 1) << 1) | ((n & 2) << 2)
        .endrepeat
bits_released:
        .repeat 16, n
        .byte ((n & 4) >> 1) | (n & 8)
        .endrepeat

use:    .byte 0, 0              ; per slot: 0 free, 1 job queued, finished or sent
