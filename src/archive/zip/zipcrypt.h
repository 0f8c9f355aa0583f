// Traditional PKWARE encryption of ZIP entries: the three keys, decrypting
// for the unpacker and encrypting for the writer.
#pragma once

#include "shared/crcutil.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct ZipKeys {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;

    ZipKeys() = default;
    // Keys set up from a password's bytes as they are.
    explicit ZipKeys(std::string_view password) {
        for (char c : password)
            Update(uint8_t(c));
    }
    static uint32_t CrcStep(uint32_t crc, uint8_t c) {
        // One byte through the CRC-32 table, without the complements.
        return UpdateCrc32(&c, 1, crc);
    }
    void Update(uint8_t c) {
        k0 = CrcStep(k0, c);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcStep(k2, uint8_t(k1 >> 24));
    }
    uint8_t StreamByte() const {
        const uint32_t t = (k2 | 2) & 0xFFFF;
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    void Decrypt(uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            p[i] ^= StreamByte();
            Update(p[i]);
        }
    }
    void Encrypt(uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t plain = p[i];
            p[i] ^= StreamByte();
            Update(plain);
        }
    }
};
