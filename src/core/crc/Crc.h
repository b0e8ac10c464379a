#pragma once
#include <cstddef>
#include <cstdint>

// CRC-16, polynomial 0x1021, MSB first, no reflection, no final XOR. Initial value 0x6363
// for radio messages and the program's files, 0 for firmware frames (CRC-16/XMODEM).
uint16_t Crc16(uint16_t initial, const uint8_t* bytes, size_t count);

// Reflected IEEE 802.3 CRC-32 step; start with 0xFFFFFFFF and complement at the end.
uint32_t Crc32Update(uint32_t running, const uint8_t* bytes, size_t count);
