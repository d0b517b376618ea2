##
## This file is part of vyxdiag (MIT licence).
##
## Decodes the SCSI-2 bus from its lines alone: bus free, arbitration,
## (re)selection, then the information phases, each byte taken as ACK rises
## (the initiator has it then, whichever side sent it, so a REQ that no
## transfer answers moves nothing).
## A phase is annotated once it ends, with its bytes and what they mean.

import sigrokdecode as srd

LINES = ('BSY', 'SEL', 'ATN', 'RST', 'REQ', 'ACK', 'MSG', 'C/D', 'I/O',
         'DB0', 'DB1', 'DB2', 'DB3', 'DB4', 'DB5', 'DB6', 'DB7', 'DBP')
BSY, SEL, ATN, RST, REQ, ACK, MSG, CD, IO = range(9)
DB0 = 9
DBP = 17

PHASES = ('DATA OUT', 'DATA IN', 'COMMAND', 'STATUS', 'RESERVED 4',
          'RESERVED 5', 'MESSAGE OUT', 'MESSAGE IN')

OPCODES = {
    0x00: 'TEST UNIT READY', 0x01: 'REZERO UNIT', 0x03: 'REQUEST SENSE',
    0x04: 'FORMAT UNIT', 0x08: 'READ(6)', 0x0A: 'WRITE(6)', 0x0B: 'SEEK(6)',
    0x12: 'INQUIRY', 0x15: 'MODE SELECT(6)', 0x16: 'RESERVE', 0x17: 'RELEASE',
    0x1A: 'MODE SENSE(6)', 0x1B: 'START STOP UNIT',
    0x1D: 'SEND DIAGNOSTIC', 0x1E: 'PREVENT ALLOW MEDIUM REMOVAL',
    0x25: 'READ CAPACITY', 0x28: 'READ(10)', 0x2A: 'WRITE(10)',
    0x2B: 'SEEK(10)', 0x2F: 'VERIFY(10)', 0x35: 'SYNCHRONIZE CACHE',
    0x55: 'MODE SELECT(10)', 0x5A: 'MODE SENSE(10)',
}

STATUSES = {
    0x00: 'GOOD', 0x02: 'CHECK CONDITION', 0x04: 'CONDITION MET',
    0x08: 'BUSY', 0x10: 'INTERMEDIATE', 0x18: 'RESERVATION CONFLICT',
    0x22: 'COMMAND TERMINATED', 0x28: 'QUEUE FULL',
}

MESSAGES = {
    0x00: 'COMMAND COMPLETE', 0x02: 'SAVE DATA POINTER',
    0x03: 'RESTORE POINTERS', 0x04: 'DISCONNECT',
    0x05: 'INITIATOR DETECTED ERROR', 0x06: 'ABORT', 0x07: 'MESSAGE REJECT',
    0x08: 'NO OPERATION', 0x09: 'MESSAGE PARITY ERROR',
    0x0C: 'BUS DEVICE RESET',
}


def message_names(data):
    '''The messages of one phase's bytes, by name.'''
    names, i = [], 0
    while i < len(data):
        b = data[i]
        if b & 0x80:
            names.append('IDENTIFY LUN %d' % (b & 7))
            i += 1
        elif b == 0x01:
            length = data[i + 1] if i + 1 < len(data) else None
            body = data[i + 2:i + 2 + (length or 0)]
            if length == 3 and len(body) == 3 and body[0] == 0x01:
                names.append('SDTR period %d ns, offset %d' % (body[1] * 4, body[2]))
            else:
                names.append('EXTENDED MESSAGE')
            i += 2 + (length if length is not None else 0)
        elif 0x20 <= b <= 0x2F:
            names.append('TWO-BYTE MESSAGE %02X' % b)
            i += 2
        else:
            names.append(MESSAGES.get(b, 'MESSAGE %02X' % b))
            i += 1
    return names


class Decoder(srd.Decoder):
    api_version = 3
    id = 'scsi'
    name = 'SCSI'
    longname = 'SCSI-2 parallel bus'
    desc = 'SCSI-2 bus phases, selection, commands, messages, status and data.'
    license = 'mit'
    inputs = ['logic']
    outputs = []
    tags = ['PC']
    channels = tuple({'id': n, 'name': n, 'desc': 'SCSI line ' + n} for n in LINES)
    annotations = (
        ('phase', 'Bus phase'),
        ('byte', 'Byte'),
        ('event', 'Event'),
    )
    annotation_rows = (
        ('phases', 'Phases', (0,)),
        ('bytes', 'Bytes', (1,)),
        ('events', 'Events', (2,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.state = 'free'
        self.phase = None
        self.phase_ss = 0
        self.bytes = []
        self.arbiter = None
        self.arb_ss = 0
        self.sel_ss = 0
        self.atn = False
        self.conn_ss = 0
        self.ids = 0

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def put_event(self, ss, es, text):
        self.put(ss, es, self.out_ann, [2, [text]])

    def put_phase(self, ss, es, text):
        self.put(ss, es, self.out_ann, [0, [text]])

    @staticmethod
    def byte_of(pins):
        return sum(pins[DB0 + i] << i for i in range(8))

    def end_phase(self, es):
        '''The information phase in progress ends: annotate it.'''
        if self.phase is None:
            return
        name = PHASES[self.phase]
        self.put_phase(self.phase_ss, es, name)
        data = self.bytes
        if data:
            hexes = ' '.join('%02X' % b for b in data)
            if self.phase == 2:
                text = 'COMMAND %s  %s' % (hexes, OPCODES.get(data[0], 'opcode %02X' % data[0]))
            elif self.phase == 3:
                text = 'STATUS %s  %s' % (hexes, STATUSES.get(data[0], 'status %02X' % data[0]))
            elif self.phase in (6, 7):
                text = '%s %s  %s' % (name, hexes, ', '.join(message_names(data)))
            else:
                text = '%s %d bytes: %s' % (name, len(data), hexes if len(data) <= 16
                                            else hexes[:47] + ' ...')
            self.put_event(self.phase_ss, es, text)
        self.phase = None
        self.bytes = []

    def decode(self):
        conds = [{i: 'e'} for i in (BSY, SEL, RST, REQ, ACK, MSG, CD, IO)]
        prev = self.wait()
        while True:
            pins = self.wait(conds)
            now = self.samplenum
            rose = lambda i: pins[i] == 1 and prev[i] == 0
            fell = lambda i: pins[i] == 0 and prev[i] == 1

            if rose(RST):
                self.end_phase(now)
                self.put_event(now, now, 'BUS RESET')
                self.state = 'reset'
            elif self.state == 'reset' and fell(RST):
                self.state = 'free'

            if self.state == 'free' and rose(BSY) and not pins[SEL]:
                self.state = 'arbitration'
                self.arb_ss = now
                self.ids = 0
                ids = [i for i in range(8) if pins[DB0 + i]]
                self.arbiter = ids[-1] if ids else None
            if self.state == 'arbitration' and rose(SEL):
                self.put_phase(self.arb_ss, now, 'ARBITRATION')
                self.put_event(self.arb_ss, now, 'ARBITRATION won by %s' % self.arbiter)
                self.state = 'selection'
                self.sel_ss = now
            elif self.state == 'free' and rose(SEL):
                self.state = 'selection'  # arbitration not seen
                self.sel_ss = now
            if self.state == 'selection' and fell(BSY):
                # The winner lets BSY go once the ids (and ATN) are on the bus.
                self.ids = self.byte_of(pins)
                self.atn = bool(pins[ATN])
            ids = [i for i in range(8) if self.ids >> i & 1]
            other = [i for i in ids if i != self.arbiter]
            other = other[-1] if other else None
            if self.state == 'selection' and rose(BSY) and pins[SEL]:
                # The selected device answers.
                if pins[IO]:
                    what = 'RESELECTION of %s by %s' % (other, self.arbiter)
                else:
                    what = 'SELECTION of %s by %s%s' % (other, self.arbiter,
                                                        ' with ATN' if pins[ATN] else '')
                self.put_phase(self.sel_ss, now, 'RESELECTION' if pins[IO] else 'SELECTION')
                self.put_event(self.sel_ss, now, what)
                self.state = 'answered'
            if fell(SEL) and self.state in ('selection', 'answered'):
                if self.state == 'selection' and not pins[BSY]:
                    self.put_event(self.sel_ss, now, 'SELECTION of %s by %s%s: no answer' %
                                   (other, self.arbiter, ' with ATN' if self.atn else ''))
                    self.state = 'free'
                elif pins[BSY]:
                    self.state = 'connected'
                    self.conn_ss = now
            if self.state == 'connected':
                phase = pins[MSG] << 2 | pins[CD] << 1 | pins[IO]
                if fell(BSY):
                    self.end_phase(now)
                    self.put_event(now, now, 'BUS FREE')
                    self.state = 'free'
                elif rose(REQ) or rose(ACK):
                    if self.phase != phase:
                        self.end_phase(now)
                        self.phase = phase
                        self.phase_ss = now
                    if rose(ACK):
                        b = self.byte_of(pins)
                        self.bytes.append(b)
                        self.put(now, now, self.out_ann, [1, ['%02X' % b]])
            elif self.state in ('answered', 'selection', 'arbitration') and fell(BSY) \
                    and not pins[SEL] and self.state != 'selection':
                self.state = 'free'
            prev = pins
