; kdisk's drive code: reads sectors straight off the disk a track at a
; time, or through the drive's job queue, and sends them to the PC over the
; serial bus, two bits a PC clock edge.
;
; The PC clocks with ATN; the drive answers on CLK and DATA. Every edge of
; ATN is the PC's, made when the PC is ready, so a PC that stops for any
; time loses nothing; the PC only relies on the drive reacting to an edge
; within a bounded time, which this code guarantees with interrupts off
; (see README.md: the wait loops below poll ATN at most 16 cycles apart).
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
; Frame: kind, track, sector, job result, [256 data bytes], sum low, high
; (a raw frame: kind, header GCR 8, data block GCR 324, sum low, high),
; and $FF: its last edge's answer is CLK and DATA pulled, "busy", which the
; drive can go on showing while it works on, whenever the PC reads it.
; A track read (OP_TRACK) answers with as many raw frames as it asks for,
; one after the other, each after its own busy and ready.
; Block (after RECEIVE's request, once the drive shows "taking"): bytes
; from the PC, 4 edges a byte as a request's, then their sum low, high (as
; a request's).
; Sums start from $5A/$A5. A request's and a block's: lo += b, hi += lo,
; each addition taking the carry out of the one before it (from carry
; clear): a pair whose carries were dropped let about one in ten double
; flips of a bit through, and a glitched block was written; this one lets
; about one in a thousand. A frame's is made while it is sent: lo += b + 1,
; then hi += lo and the carry out of that addition.
;
; Uses RAM, the job queue (slots 0 and 1, buffers $0300 and $0400) and VIA1;
; no ROM routine. Ends by returning to the DOS with the lines released, the
; ATN interrupt back on and no job of its own left running.

        .setcpu "6502"

PB      = $1800         ; VIA1 port B: DATA in 0, DATA out 1, CLK in 2,
                        ; CLK out 3, ATN acknowledge 4, ATN in 7
PA1     = $1801         ; reading it clears the ATN (CA1) flag
T1CL1   = $1804         ; VIA1 timer 1: reading it clears its flag
T1CH1   = $1805
ACR1    = $180B
IFR1    = $180D         ; VIA1's flags: bit 6 (V for BIT) timer 1's
IER1    = $180E
ATN_PENDING = $7C       ; set by the DOS's interrupt when it saw ATN
DISK_ID = $12           ; the ID the jobs compare against, $12 $13
DRIVE_STATE = $20       ; $20 running
HEAD_TRACK = $22        ; where the firmware believes the head is
DISK    = $1C00         ; VIA2 port B: PB7 0 in a sync
GCR_IN  = $1C01         ; the byte from the head; reading it clears the flag
PCR2    = $1C0C
PCR2_SO = $EE           ; read mode, BYTE READY on the CPU's SO pin
; A raw sector's bytes, where the firmware's own read puts its GCR: the
; first 256 of the data block in slot 0's buffer, the next 68 at $01BC
; (the 325th holds only pad bits, and a job's read overwrites $01BA-$01FF
; anyway). The header's first 8 (through the ID; the last 2 hold only
; pad bits) at $0146 (above the DOS's return address at $0144; a job
; leaves $0146-$01B9 alone), the raw read's loops after them.
RAW_HEAD = $0146
RAW_DATA = $0300
RAW_TAIL = $01BC
; A bit for each sector a track read has sent, by its header's GCR byte 3:
; in the DOS's command buffer, which holds nothing the DOS needs while
; this code runs (the next command is written over it).
SENT_MAP = $0200
JOBS    = $00           ; job code of slot 0
JOB_TS  = $06           ; track, sector of slot 0

; Line values written to PB.
LINES_FREE_REL = $00    ; ATN released: nothing pulled, acknowledge off
LINES_FREE_PUL = $10    ; ATN pulled: nothing pulled, acknowledge on
READY       = $08       ; CLK pulled (ATN released)
TAKING      = $02       ; DATA pulled: a block is waited for (the write part)
BUSY        = $0A       ; CLK and DATA pulled (ATN released)

; Request operations.
; Ops 1-3 are flags: bit 0 queues T/S, bit 1 asks for the next finished
; sector (without it the answer is an empty frame).
OP_QUEUE    = 1
OP_SEND     = 2
OP_QUEUE_SEND = 3
OP_AGAIN    = 4         ; answer with the last frame again
OP_STOP     = 5         ; leave for the DOS once ATN is released
OP_TRACK    = 6         ; read sectors of the track straight off the disk,
                        ; as their headers pass: as many as the request's
                        ; sector says (1-255), each one not sent yet
; The write part's (uploaded in the raw read's place when writing):
OP_WRITE    = 7         ; a write job ($90, verified by the firmware) for
                        ; T/S on slot 0's buffer, once a block came whole
OP_RECEIVE  = 8         ; a block into RAM: the request's track is its page,
                        ; its sector the address's low byte; the block fills
                        ; the page from there to its end

; Frame kinds.
KIND_EMPTY  = 0
KIND_SECTOR = 1
KIND_REFUSED = 2        ; the request's sum was wrong, or it could not be done
KIND_RAW    = 3         ; a sector's GCR: header 8, data block 324
KIND_MISSED = 4         ; no header still wanted came by in time (or the
                        ; seek failed); as long as a raw frame
KIND_RECEIVED = 5       ; the block's sum was right (page, low byte as asked)
KIND_WRITTEN = 6        ; a write job ended: track, sector, its result

; Zero page that the DOS does not need back ($86-$98),
acc     = $86           ; request byte being received
req     = $87           ; op, track, sector, sum lo, sum hi ($87-$8B)
sent    = $8C           ; a frame's sum as sent, 2 bytes, and $FF after it
sumlo   = $8F
sumhi   = $90
head    = $91           ; frame head: kind, track, sector, result ($91-$94)
ptr     = $95           ; the sector's buffer, 2 bytes
last    = $97           ; slot of the frame sent last, $FF for none
; and $6F-$76, which the DOS does not need back either.
use     = $6F           ; slot 0: 0 free, 1 job queued, finished or sent,
                        ; 2 its buffer holds a block received whole
miss    = $70           ; OP_TRACK: nonzero once a header was not found
beats   = $71           ; timer beats left before the drive gives up
acr     = $72           ; VIA1's ACR as the DOS had it
rbeats  = $73           ; timer beats left for a raw read's header
pcr2    = $74           ; VIA2's PCR as the job loop left it
left    = $75           ; OP_TRACK: frames still to send

; The silence limit: beats of VIA1's timer 1 (set running free from its
; latch, $FFxx: a beat every 65.3-65.5 ms; its flag read under SEI, so no
; interrupt comes of it; VIA1's ACR is given back at the end) without an
; edge before the drive gives up: 14 beats, 0.85-0.92 s (the first may
; come at once). Counted afresh at every request edge and every byte of a
; frame, and at each frame part's start.
SILENCE_BEATS = 14

; Waits for ATN pulled / released, then stores A in PB; keeps X, Y and
; the carry.
; The port is read every 13 cycles (BIT 4, branch 2, BIT 4, BVC 3); a
; beat (once in 65 ms) clears the timer's flag, reads the port once more
; and counts: the reads there are 16 and 14 cycles apart (BVC 2, BIT 4,
; BIT 4; branch 2, DEC 5, BNE 3, BIT 4). Bound, edge to store, when the
; wait began before the edge: an edge just after a read is seen at the
; next read and stored 3 (branch) + 4 (STA) later: 20 us in the loop, 23
; in a beat. A wait that begins L cycles after its edge stores L + 11 on
; (BIT 4, branch 3, STA 4). With edges T us apart and at most P cycles
; from a store to the next wait, an answer that came within 23 us of its
; edge is followed by one within max(23, 23 + P + 11 - T): at most 23 us
; whenever P + 11 <= T. The send loop keeps P <= 16, the PC's edges come
; at least 27.6 us apart (kdisk/fast/fast_transfer.cpp: 34 ticks, one of
; them possibly short), so every answer lands within 23 us of its edge
; and the PC reads 27.6 us after it at the earliest: 4.6 us to spare, a
; sixth. The branches are checked to stay in their page (a crossing
; costs a cycle). (drive-code.md measured 10-13 us for a 7-cycle loop,
; which the same count bounds by 14; the CPU's clock is the drive's
; crystal, cycle counts are exact.)
; SEEN is the branch taken when ATN reads as awaited: BMI pulled, BPL released.
.macro AWAIT seen
.local w, b1, b2, b3, go
w:      bit PB
        seen go
b1:     bit IFR1
        bvc w
b2:     bit T1CL1               ; a beat: its flag cleared
        bit PB
        seen go
b3:     dec beats
        bne w
        jmp give_up
go:     sta PB
        .assert >b1 = >go && >b3 = >go, error, "AWAIT: a branch to its store crosses a page"
        .assert >b2 = >w && >(b3+4) = >w, error, "AWAIT: a branch back crosses a page"
.endmacro

.define AWAIT_PULLED AWAIT bmi
.define AWAIT_RELEASED AWAIT bpl

        .segment "START"

; Runs first (the loader jumps here once every block came whole), from the
; page that becomes slot 0's buffer once it has run.
start:  sei
        lda #$02                ; the ATN interrupt off while this code runs
        sta IER1
        lda PA1
        lda ACR1                ; VIA1's timer 1 free running, for the beats
        sta acr
        and #$3F
        ora #$40
        sta ACR1
        lda #$FF
        sta T1CH1
        sta last
        sta sent+2
        lda #0
        sta use
        lda #SILENCE_BEATS      ; the limit counts afresh at every edge from here on
        sta beats
        lda #READY              ; the PC waits for this before its first request
        sta PB
        jmp exchange

        .segment "CODE"

resident:                       ; the part's first byte (embed.cmake)
; Sends the bytes at A/X (low, high) + Y for Y = Y..255, four edges a
; byte, and adds each to the frame's sum (lo += byte + 1, hi += lo and
; the carry out of that addition); A's bits go out as pairs (DATA, CLK):
; b1 b3, b0 b2, b5 b7, b4 b6. Each line value is made before its edge,
; from X (the byte) or the last value; ATNA (bit 4) follows ATN so that
; the gate leaves DATA alone. Cycles between an edge's store and the next
; wait's first poll (see the margins at AWAIT): 15, 15, 15 (16 on a page
; crossing), 16; the loop's way back sits in the second slot, and a part's
; first byte enters it at the fourth. First in the part, so that its
; waits' branches stay within page $04 whatever follows.
send_part:
        sta sp_ld1+1
        stx sp_ld1+2
        sta sp_ld2+1
        stx sp_ld2+2
        lda #SILENCE_BEATS
        sta beats
sp_ld1: ldx $FFFF,y
        sec                     ; as CPY leaves it below
        jmp sp_first
sp_third:
        AWAIT_PULLED            ; b5 b7
        asl
        and #$EF                ; b4 b6
        iny
        ldx #SILENCE_BEATS      ; the PC is there: the limit counts from here
        stx beats
sp_ld2: ldx $FFFF,y             ; the next byte (past the end: not sent)
        AWAIT_RELEASED
        cpy #0                  ; carry set
        beq sp_end
sp_first:
        txa                     ; the sum's low byte
        adc sumlo
        sta sumlo
        txa
        ora #$10                ; b1 b3
        AWAIT_PULLED
        lda sumlo               ; the high byte, with the low one's carry
        adc sumhi
        sta sumhi
        txa
        asl
        and #$EF                ; b0 b2
        AWAIT_RELEASED
        txa
        lsr
        lsr
        lsr
        lsr
        ora #$10                ; b5 b7
        jmp sp_third
sp_end: rts

; The lines stay busy until the very end: a PC that sees them free knows
; the DOS answers a few cycles later (the return path releases nothing).
stop:
give_up:
        sei
        lda #BUSY
        sta PB
        cli                     ; let the job of our slot finish
@jobs:  lda JOBS
        bmi @jobs
        sei
        lda acr
        sta ACR1
        lda PA1                 ; forget the ATN edges of the transfer
        lda #$82
        sta IER1
        lda #LINES_FREE_REL     ; 0
        sta ATN_PENDING
        sta PB
        ldx #$43                ; the DOS's return address sits above $0143
        txs
        cli
        rts

exchange:
        jsr receive_request
        lda #BUSY
        sta PB
        jsr check_request       ; carry set: refused
        bcs refused
        lda req
        cmp #OP_STOP
        beq stop
        ldx last
        cmp #OP_AGAIN
        beq again
        txa                     ; any other request: the last frame arrived,
        bmi @queue              ; its slot is free
        lda #0
        sta use
        lda #$FF
        sta last
@queue: lda req
        cmp #OP_TRACK
        bcc @job
        jmp raw                 ; the raw read's part, or the write part in
                                ; its place (which refuses a track read; the
                                ; raw read takes ops past its own as one, and
                                ; only reads)
@job:   lsr req                 ; bit 0: queue T/S
        bcc @send
        lda use                 ; the slot still holds a job: refused
        bne refused
        inc use
        lda req+1
        sta JOB_TS
        lda req+2
        sta JOB_TS+1
        lda #$80                ; the job code last: the job loop may look now
        sta JOBS
@send:  lsr req                 ; bit 1: send the next finished sector
        bcc empty
        lda use                 ; a job queued or finished?
        beq empty
        cli                     ; the job runs in the interrupt
@poll:  lda JOBS
        bmi @poll
        sei
        ldx #0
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
        jsr send_frame
        jmp exchange

; Receives the 5 request bytes into req, 4 edges a byte, the first
; pulling ATN; from it on our lines are free (the last frame's bits were
; read by then). One wait serves both kinds of edge: its branch is turned
; between BMI (pulled) and BPL (released) after each edge, and the free
; lines' value (acknowledge on after a pulling edge) is made from it; 20
; edges leave it as it began. The PC's bits are read 19 cycles after the
; store that ended the gate's pull on DATA (the line needs a few to rise).
; Bounds (the PC waits 106.4 us an edge): answer 31 us (the beat path
; here has no second look at ATN), bits read 50 us after the edge, back
; in the wait 94 us after it.
receive_request:
        ldy #0
rx_byte:
        lda #$80                ; a marker: carried out of acc by the byte's last edge
        sta acc
rx_edge:
        lda rx_br               ; the free lines' value: ATNA on for BMI ($30)
        and #$20
        lsr
rx_w:   bit PB
rx_br:  bmi rx_go
        bit IFR1
        bvc rx_w
        bit T1CL1               ; a beat (see AWAIT)
        dec beats
        bne rx_w
        jmp give_up
rx_go:  sta PB
        lda rx_br
        eor #$20                ; BMI ($30) <-> BPL ($10)
        sta rx_br
        lda #SILENCE_BEATS
        sta beats
        lda PB
        lsr                     ; DATA to bit 6 of acc
        ror acc
        lsr
        lsr                     ; CLK to bit 7
        ror acc
        bcc rx_edge
        lda acc
        sta req,y
        iny
        cpy #5
        bne rx_byte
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
        lda req
        cmp #OP_TRACK           ; its sector is a count (track), the low byte
        bcs @track              ; of an address (receive), or checked by the
                                ; write part (write)
        lda req+2
        cmp #21
        bcs @bad
@track: lda req+1               ; tracks up to 40 (0 ends at once too)
        cmp #41
        bcs @bad
        lda req                 ; op 0 does nothing but answer
        cmp #OP_RECEIVE+1
        rts
@bad:   sec
        rts

; The sum of X bytes (0: 256) from zero page at A, as a request has it.
sum_zp: sta ptr
        lda #0
        sta ptr+1
        lda #$5A
        sta sumlo
        lda #$A5
        sta sumhi
sum_ptr:
        ldy #0
        clc
@byte:  lda (ptr),y
        adc sumlo
        sta sumlo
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
        lda last
        clc
        adc #$03
        sta ptr+1
; Shows ready and sends the frame in its parts: the head, the data of a
; sector frame (the page at ptr+1), the sum. Each part's first edge may
; come late (the part is set up after the last one's final edge): the PC
; waits longer for it.
; The head and the sum are read from zero page: their bases lie below
; $0000 and the index carries them back over $FFFF, as the 6502's 16-bit
; address arithmetic does.
send_frame:
        jsr sum_start
        lda #<($10000 + head - 252)
        ldx #>($10000 + head - 252)
        ldy #252
        jsr send_part
        ldx head                ; KIND_SECTOR is 1
        dex
        bne send_sum
        tya                     ; 0, as the head's part leaves Y
        ldx ptr+1
        jsr send_part
send_sum:
        lda sumlo               ; sent from a copy: the part adds its bytes
        sta sent
        lda sumhi
        sta sent+1
        lda #<($10000 + sent - 253)
        ldx #>($10000 + sent - 253)
        ldy #253
        jmp send_part

; A frame's sum starts, and the PC is shown the frame is ready.
sum_start:
        lda #$5A
        sta sumlo
        lda #$A5
        sta sumhi
        lda #READY
        sta PB
        rts



        .segment "RAWCODE"

; A track read raw (OP_TRACK): the head put on the request's track by a
; seek job (which spins the motor up too, and sets the zone's density),
; then, with interrupts off, the first header that passes (byte 0 $52)
; whose GCR byte 3 (bits of the sector number) has not been sent in this
; read nor skipped, and the data block at the sync after it; sent, and
; again until as many as the request says have gone. Nothing is decoded
; here: the PC checks it all and reads anything not clean through the job
; queue. Each byte is taken 20 cycles after its BYTE READY at most, within
; the 26-32 a byte lasts in every zone. A header is looked for until 5
; beats of the timer (at least 261 ms, more than a revolution) have
; passed; after that the frames still owed are sent at once as MISSED.
; Every frame of a track read, MISSED ones too, is as long as a raw one:
; the PC clocks the same edges whatever a glitch made of a frame's kind.
raw:    lda req+1
        beq @refuse
        lda req+2
        beq @refuse
        sta left
        lda use                 ; slot 0 busy with a job
        beq @start
@refuse:
        jmp refused
@start: sta miss                ; 0
        tax                     ; no sector sent yet
@clear: sta SENT_MAP,x
        inx
        cpx #8
        bne @clear
@next:  lda miss
        bne @missed
        lda req+1
        cmp HEAD_TRACK
        bne @seek
        lda DRIVE_STATE         ; the motor on: running, or running on
        cmp #$20
        beq @read
        cmp #$30
        beq @read
        lda req+1
@seek:  sta JOB_TS
        lda #0
        sta JOB_TS+1
        lda #$B0
        sta JOBS
        cli
@wseek: lda JOBS
        bmi @wseek
        sei
        cmp #$01
        beq @read
        cmp #$09                ; the first header it met was damaged: the
        bne @lost               ; head is on the track all the same
@read:  lda PCR2
        sta pcr2
        lda #PCR2_SO
        sta PCR2
        jsr raw_read            ; carry set: not found in time
        lda pcr2
        sta PCR2
        bcs @lost
        lda #KIND_RAW
        bne @frame
@lost:  inc miss
@missed:
        lda #KIND_MISSED
@frame: sta head                ; a raw frame's head is its kind alone
        jsr sum_start           ; send_frame's parts, and the raw ones between
        lda #<($10000 + head - 255)
        ldx #>($10000 + head - 255)
        ldy #255
        jsr send_part
        lda #<(RAW_HEAD + 8 - 256)
        ldx #>(RAW_HEAD + 8 - 256)
        ldy #256 - 8
        jsr send_part
        tya                     ; 0, as a part leaves Y
        ldx #>RAW_DATA
        jsr send_part
        lda #<RAW_TAIL & $FF00  ; it ends at $0200
        ldx #>RAW_TAIL
        ldy #<RAW_TAIL
        jsr send_part
        jsr send_sum            ; its end shows busy
        dec left
        beq @done
        jmp @next
@done:  jmp exchange            ; in the request's wait well within its first edge's 106 us

; Carry clear if the header at RAW_HEAD has not been sent in this track
; read; carry set if it has. It is marked either way. Its GCR byte 3
; tells a track's sectors apart: bits 7-2 pick a bit of SENT_MAP (bits
; 7-5 the byte, 4-2 the bit).
unsent: lda RAW_HEAD+3
        lsr
        lsr
        tax
        and #7
        tay
        txa
        lsr
        lsr
        lsr
        tax
        lda #0
        sec
@bit:   rol
        dey
        bpl @bit
        tay
        and SENT_MAP,x
        cmp #1                  ; carry set: marked already
        tya
        ora SENT_MAP,x
        sta SENT_MAP,x
        rts


        .segment "LOWCODE"

; The raw read's byte loops, in page 1 (the resident part's pages are
; full). Carry set: no header still wanted came before the beats ran out.
raw_read:
        lda #5
        sta rbeats
@header:
        jsr wait_sync
        bcs @out
@hbyte: bvc @hbyte
        clv
        lda GCR_IN
        sta RAW_HEAD,y
        iny
        cpy #8
        bne @hbyte
        lda RAW_HEAD
        cmp #$52
        bne @header
        jsr unsent
        bcs @header
        jsr wait_sync
        bcs @out
@dbyte: bvc @dbyte
        clv
        lda GCR_IN
        sta RAW_DATA,y
        iny
        bne @dbyte
        ldy #<RAW_TAIL
@tbyte: bvc @tbyte
        clv
        lda GCR_IN
        sta RAW_TAIL & $FF00,y
        iny
        bne @tbyte
        clc
@out:   rts

; Waits for a sync and its end (the byte before it read away); carry set
; when the raw read's beats have run out first. PB7 is read every 11
; cycles (a sync lasts 130 us or more); the timer's flag once in 256 reads.
wait_sync:
        ldx #0
@w:     bit DISK                ; a sync: PB7 low
        bpl @on
        dex
        bne @w
        lda IFR1
        and #$40
        beq @w
        bit T1CL1
        dec rbeats
        bne @w
        sec
        rts
@on:    lda GCR_IN
        clv
        ldy #0
        clc
        rts

        .segment "LOADER"

; The loader: the upload's first stage, put in place with M-W, read back
; with M-R and started with M-E. It takes the other parts over the bus as
; blocks, stores them as they come, and starts nothing unless every block
; came whole; any fault, and it returns to the DOS with the lines free
; (the PC, waiting for the start-up's "ready", sees the drive code gone).
;
; It shows ready (CLK pulled) once; then the PC sends bytes as a
; request's (4 edges a byte, bits 1-0 first, CLK and DATA set and ATN
; moved in one write, the first edge pulling ATN; the drive's lines free
; from the first edge on). A block:
;   address high, address low, count, check, check,
;   then for a count of 1-255 its bytes, the last one first, check, check
; A count of 0 ends the load: the loader jumps to the address.
; The check is the pair of bytes that brings the running 8-bit Fletcher
; sum (lo += b, hi += lo; from READY, READY) back to 0, 0; it is looked
; at after each pair. An address outside pages 1-6 is refused too (the
; BAM at $0700, zero page and the chips stay untouched whatever comes).
;
; Bounds (interrupts off; the PC waits 106.4 us after each edge, as for
; a request): the port is read every 14 cycles (BIT 4, BMI 2, INC 5,
; BNE 3), 18 when the silence count's high part moves; an edge is stored
; at most 18 + 3 + 4 = 25 cycles after it, and its bits read 14 cycles
; after that store (the store ends the gate's pull on DATA; a line rises
; within a few us): 39 us. The longest path from that read back to the
; next read of the port is 99 cycles (a header's last check byte, the
; address looked at, the first data byte's wait; a byte's other edges 33,
; a data byte's next 82), from which an edge that is already there has
; its bits read 21 cycles on; so the bits of any edge are read at most
; max(39, 39 + 99 + 21 - 106.4) = 53 us after it: 53 us to spare before
; the PC's next write changes them, and the edge after is waited for in
; time again (53 + 33 + 21 < 106.4).
; The silence limit: 256 x 256 passes without an edge (counted afresh at
; each), 0.91-0.92 s; then back to the DOS.
lacc    = $86           ; byte being received
lwait   = $87           ; the silence count's low part (X the high)
lsum    = $88           ; the running sum, lo and hi
lcount  = $8A           ; the block's count
laddr   = $8B           ; its address

loader: sei
        lda #READY              ; the PC sends its first edge once it sees this
        sta PB
        sta lsum
        sta lsum+1
l_block:
        ldy #2                  ; the header, its last byte first
@head:  jsr l_rx
        sta lcount,y
        dey
        bpl @head
        jsr l_check
        lda laddr+1
        beq l_bad
        cmp #$07
        bcs l_bad
        ldy lcount
        beq l_go
@data:  jsr l_rx
        dey
        sta (laddr),y
        bne @data
        jsr l_check
        beq l_block             ; A = 0
l_go:   jmp (laddr)

l_check:
        jsr l_rx
        jsr l_rx
        lda lsum
        ora lsum+1
        bne l_bad
        rts

; One byte into A, added to the sum. The wait's branch is turned between
; BMI (ATN pulled) and BPL (released) after each edge, and the free lines'
; value (ATNA following ATN, so the gate leaves DATA alone) made from it.
l_rx:   lda #$80                ; a marker: carried out by the byte's last edge
        sta lacc
l_edge: lda l_br                ; $30 BMI -> $10, $10 BPL -> 0
        and #$20
        lsr
        ldx #0
l_w:    bit PB
l_br:   bmi l_got
        inc lwait
        bne l_w
        inx
        bne l_w
; Silence, a wrong check or a refused address: back to the DOS, the lines
; free, the ATN edges forgotten, interrupts on.
l_bad:  lda PA1
        lda #LINES_FREE_REL
        sta PB
        ldx #$43                ; the DOS's return address sits above $0143
        txs
        cli
        rts
l_got:  sta PB
        lda l_br
        eor #$20
        sta l_br
        lda PB
        lsr                     ; DATA to bit 6 of lacc
        ror lacc
        lsr
        lsr                     ; CLK to bit 7
        ror lacc
        bcc l_edge
        lda lacc
        clc
        adc lsum
        sta lsum
        clc
        adc lsum+1
        sta lsum+1
        lda lacc
        rts
        .segment "WRITECODE"

; The write part, uploaded in the raw read's place when the PC writes
; (kdisk/fast/fast_write.cpp). A sector is written in two exchanges:
;   RECEIVE 3 0   the drive pulls DATA only; the PC sends the 256 bytes
;                 and their sum; the answer is RECEIVED (the sum right:
;                 slot 0's buffer holds a block whole) or REFUSED (also at
;                 once, with no block taken, for an address refused)
;   WRITE T S     a write job for T/S on that block, only if it came whole
;                 since the last job; the firmware writes it and verifies
;                 what it wrote ($90 turns into $A0, one revolution later);
;                 the answer is WRITTEN T S with the job's result ($01, $07
;                 verify, $08 write protected, a read's codes for the
;                 header), or REFUSED
; A block whose sum fails never reaches a job. Slot 0's buffer ($0300) is
; the only one the resident part leaves, so the next block cannot come
; while the job (with its verify) still needs it.
write_ops:                      ; at the raw read's entry (the resident part's jmp raw)
        lda req
        cmp #OP_WRITE
        bcc w_refuse            ; a track read: the raw read is not here
        bne receive
        jmp write
w_refuse:
        jmp refused
; RECEIVE: into slot 0's page only (the other free RAM holds the write
; part); the bytes land as they come, the sum is checked after the last.
receive:
        ldx use                 ; a read job's buffer: not ours to fill
        dex
        beq w_refuse
        ldx req+1
        cpx #>RAW_DATA
        bne w_refuse
        lda #0
        sta use                 ; whatever the buffer held is spoilt now
        sta ptr
        stx ptr+1
        ldy req+2
        lda #TAKING             ; the PC sends the block once it sees this (not
        sta PB                  ; ready: a refusal's frame shows that)
        jsr rx_bytes            ; the PC waits 100 us before the sum's first edge
        lda #<($10000 + req + 3 - 254)  ; the sum, over the request's own
        sta ptr
        lda #>($10000 + req + 3 - 254)
        sta ptr+1
        ldy #254
        jsr rx_bytes
        lda #BUSY
        sta PB
        lda req+1               ; the sum of the bytes from the address on
        sta ptr+1
        lda req+2
        sta ptr
        eor #$FF                ; 256 - low (0: 256)
        tax
        inx
        lda #$5A
        sta sumlo
        lda #$A5
        sta sumhi
        jsr sum_ptr
        lda sumlo
        cmp req+3
        bne w_refuse
        lda sumhi
        cmp req+4
        bne w_refuse
        lda req+2               ; slot 0's whole page: a block for a job
        bne @done
        lda #2
        sta use
@done:  lda #KIND_RECEIVED
        jmp w_frame

; Receives bytes into the page at ptr from Y to its end, four edges a
; byte as a request's (bits 1-0 first; for each pair the PC sets CLK and
; DATA, pulled = 1, and moves ATN in one write, the first pulling it).
; AWAIT stores the free lines with ATNA following ATN (the gate leaves
; DATA to the PC; the first store drops TAKING); the lines are read 9
; cycles after that store.
; Bounds, with the PC's edges at least 52 us apart inside a part and
; 100 us before a part's first edge (kdisk/fast/fast_transfer.cpp): an
; edge met in the wait is read at most 23 + 9 = 32 us after it (AWAIT). From a
; read to the next wait's first look at the port: 22 cycles after a
; byte's first and third edge, 25-26 after its second, 43-45 after its
; fourth (the byte stored), 72 before the next part (the sum). An edge
; that came before that look is read 16 cycles after the look, so at most
; 32 + 45 + 16 - 52 = 41 us after it (inside a part; 32 + 72 + 16 - 100
; < 32 before a part), and the next read again within 32: every read
; lands at most 41 us after its edge, 11 us (a fifth) before the PC's
; next edge changes the lines. The first edge may come as soon as TAKING
; shows: the wait begins 17 cycles after that store, so that edge is read
; within 17 + 11 + 9 = 37 us. The loops stay in page 6 (AWAIT checks its
; branches).
; A byte's marker bit (acc = $80) falls into carry at its eighth shift.
.macro RX_PAIR
        lda #SILENCE_BEATS      ; the PC is there: the limit counts afresh
        sta beats
        lda PB
        lsr                     ; DATA
        ror acc
        lsr
        lsr                     ; CLK
        ror acc
.endmacro

rx_bytes:
rxb_byte:  lda #$80
        sta acc
rxb_pair:  lda #LINES_FREE_PUL
        AWAIT_PULLED
        RX_PAIR
        lda #LINES_FREE_REL
        AWAIT_RELEASED
        RX_PAIR
        bcc rxb_pair
        lda acc
        sta (ptr),y
        iny
        bne rxb_byte
        rts

        .segment "WRITELOW"

; The write part's second piece, in page 1 where the raw read's loops go
; (the raw read is not there while writing).
; WRITE: track 1-40, sector 0-20 (a track's last sector + 4 at most: the
; firmware's search ends with $02; from + 5 on the job would never end).
write:
        lda use
        cmp #2
        bne wl_refuse
        lda req+1
        beq wl_refuse
        lda req+2
        cmp #21
        bcs wl_refuse
        sta JOB_TS+1
        lda req+1
        sta JOB_TS
        lda #1                  ; a job queued: no block for the next one
        sta use
        lda #$90                ; the job code last: the job loop may look now
        sta JOBS
        cli                     ; the job runs in the interrupt
@poll:  lda JOBS
        bmi @poll
        sei
        sta head+3
        lda #0
        sta use
        lda #KIND_WRITTEN
w_frame:
        sta head
        lda req+1
        sta head+1
        lda req+2
        sta head+2
        jsr send_frame          ; its sum made as it goes
        jmp exchange

wl_refuse:
        jmp refused
