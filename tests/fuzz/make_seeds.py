#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: well-formed conversations, as a sender
would put them on the line (in one stream, or in turns where the sender
waits for an answer), and file information with hostile names."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# Where the sender waits for the receiver's answer (tests/fuzz/fuzz_support.h).
TURN = b'\xff\xfe\xfd\xfc'


def crc16(data, crc=0):
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def esc(b):
    if b in (0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93):
        return bytes([0x18, b ^ 0x40])
    return bytes([b])


def hexhdr(t, p):
    raw = bytes([t]) + struct.pack('<I', p)
    c = crc16(raw)
    return b'**\x18B' + raw.hex().encode() + b'%02x%02x' % (c >> 8, c & 255) + b'\r\n\x11'


def binhdr(t, p):
    raw = bytes([t]) + struct.pack('<I', p)
    c = crc16(raw)
    return b'*\x18A' + b''.join(esc(x) for x in raw + bytes([c >> 8, c & 255]))


def sub(data, end):
    c = crc16(data + bytes([end]))
    return b''.join(esc(x) for x in data) + bytes([0x18, end]) + esc(c >> 8) + esc(c & 255)


def xblock(n, data, crc):
    data = data.ljust(128, b'\x1a')
    tail = struct.pack('>H', crc16(data)) if crc else bytes([sum(data) & 255])
    return bytes([1, n & 255, 255 - (n & 255)]) + data + tail


def write(folder, name, data):
    d = os.path.join(HERE, 'corpus', folder)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


info = b'hello.txt\x00' + b'11 5406700400 100644\x00'
write('frames', 'batch', hexhdr(0, 0) + binhdr(4, 0) + sub(info, 0x6B) + binhdr(10, 0) +
      sub(b'hello world', 0x68) + binhdr(11, 11) + hexhdr(8, 0) + b'OO')
write('frames', 'zsinit', hexhdr(2, 0x40000000) + sub(b'\x00', 0x6B) + binhdr(4, 0) +
      sub(b'../etc/passwd\x00' + b'3 0\x00', 0x6B) + binhdr(10, 0) + sub(b'abc', 0x6B))
write('frames', 'resume', binhdr(4, 0x03000000) + sub(b'A:\\DL\\PART.BIN\x004000 0\x00', 0x6B) +
      binhdr(10, 100) + sub(bytes(range(256)) * 4, 0x69) + sub(b'x' * 1000, 0x6A))

write('blocks', 'xmodem', b'\x00' + xblock(1, b'first block', False) + xblock(2, b'second', False) + b'\x04')
ymodem_header = b'ymodem.dat\x0012 5406700400\x00'
write('blocks', 'ybatch', b'\x03' + bytes([1, 0, 255]) + ymodem_header.ljust(128, b'\x00') +
      struct.pack('>H', crc16(ymodem_header.ljust(128, b'\x00'))) + xblock(1, b'twelve bytes', True) +
      b'\x04' + bytes([1, 0, 255]) + bytes(128) + struct.pack('>H', crc16(bytes(128))))
qv_param = b'\x01\x00\x30' + b'\x0000' + b'25'.ljust(125, b'\x00') + b'\x00'
qv_info = b'\x01\x00\x31' + (b'\x00\x00' + b'QVFILE.BIN\x00' + b'128\x00' + b'19930612' + b'134500' + b'\x00').ljust(128, b'\x00') + b'\x00'
qv_end = b'\x01\x00\x32' + bytes(128) + b'\x00'
write('blocks', 'quickvan', b'\x04' + qv_param + qv_info + xblock(1, b'quick van data', False) + qv_end + b'\x04')

# The same conversations in the sender's turns.
write('frames', 'batch-turns', hexhdr(0, 0) + TURN + binhdr(4, 0) + sub(info, 0x6B) + TURN +
      binhdr(10, 0) + sub(b'hello world', 0x68) + binhdr(11, 11) + TURN + hexhdr(8, 0) + TURN + b'OO')
write('blocks', 'xmodem-turns', b'\x00' + xblock(1, b'first block', False) + TURN +
      xblock(2, b'second', False) + TURN + b'\x04')
write('blocks', 'ybatch-turns', b'\x03' + TURN + bytes([1, 0, 255]) + ymodem_header.ljust(128, b'\x00') +
      struct.pack('>H', crc16(ymodem_header.ljust(128, b'\x00'))) + TURN + xblock(1, b'twelve bytes', True) +
      TURN + b'\x04' + TURN + bytes([1, 0, 255]) + bytes(128) + struct.pack('>H', crc16(bytes(128))))
write('blocks', 'quickvan-turns', b'\x04' + TURN + qv_param + TURN + qv_info + TURN +
      xblock(1, b'quick van data', False) + TURN + qv_end + TURN + b'\x04')


# Records of the Quick Van packet target (tests/fuzz/fuzz_quickvan.cpp): a
# kind byte, then a length byte and the body.
def qv_record(kind, body=b''):
    return bytes([kind, len(body)]) + body


qv_info_body = b'\x00\x00' + b'QVFILE.BIN\x00' + b'200\x00' + b'19930612' + b'134500' + b'\x00'
write('quickvan', 'session', qv_record(0, b'0025') + qv_record(1, qv_info_body) +
      qv_record(3, b'a' * 128) + qv_record(3, b'b' * 72) + qv_record(2) + bytes([5]))
write('quickvan', 'window', qv_record(0, b'0030') + qv_record(1, qv_info_body) +
      qv_record(3 | 0x10, b'c' * 128) + qv_record(3 | 0x08, b'd' * 72) + bytes([4, 2, 16]) + b'e' * 16 +
      qv_record(2) + bytes([5]))
write('quickvan', 'hostile', qv_record(0, b'0008') +
      qv_record(1, b'\x00\x00' + b'..\\DWLOG.BKR\x00' + b'99999999\x00' + b'20991399' + b'246000\x00'))

write('info', 'zmodem', b'\x00' + info)
write('info', 'hostile', b'\x00' + b'C:..\\..\\DWLOG.BKR\x0099 0\x00')
write('info', 'kanji', b'\x01' + b'\x95\x5c\x8e\xa6.txt\x0042 0\x00')
write('info', 'quickvan', b'\x02' + b'\x00\x00' + b'..\\X.BIN\x00' + b'900\x00' + b'19930612' + b'134500' + b'\x00')
