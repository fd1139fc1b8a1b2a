/*
 * Computes an MD5 digest from bytes given in pieces of any size. Update hashes whole 64-byte
 * blocks straight from the caller's memory and keeps the remainder, fewer than 64 bytes, in
 * m_block for the next call. Finalize sends its padding through the same Update, writes the state
 * out as the digest and closes the object to further input. HexDigest only formats what Finalize
 * stored, and Md5Hex runs the whole sequence for one buffer.
 */
#include "core/md5.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 64;

// Per-round shift amounts, four per round.
constexpr unsigned kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32), precomputed so the result never depends on the platform's sin().
constexpr uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// `count` must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The shifts in kShifts lie between 4 and 23.
uint32_t RotateLeft(uint32_t value, unsigned count) {
    return (value << count) | (value >> (32 - count));
}

// MD5 is defined on little-endian words whatever the host's byte order.
uint32_t LoadLittleEndian(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void StoreLittleEndian(uint32_t value, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

Md5::Md5()
    : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_bitCount(0), m_block{}, m_digest{},
      m_finalized(false) {}

void Md5::Update(std::string_view bytes) {
    Update(bytes.data(), bytes.size());
}

void Md5::Update(const void* data, size_t length) {
    if (m_finalized) {
        return;
    }
    const auto* input = static_cast<const unsigned char*>(data);
    // The fill of m_block is derived from the bit count: after 70 bytes m_bitCount is 560, and 560
    // / 8 % 64 gives 6. It has to be taken before the count grows.
    size_t used = (m_bitCount / 8) % kBlockSize;
    m_bitCount += uint64_t(length) * 8;

    if (used > 0) {
        size_t take = std::min(length, kBlockSize - used);
        std::memcpy(m_block + used, input, take);
        input += take;
        length -= take;
        // `used` is still the fill from before the copy. A block that is still short of 64 bytes
        // waits for the next call.
        if (used + take < kBlockSize) {
            return;
        }
        ProcessBlock(m_block);
    }
    for (; length >= kBlockSize; input += kBlockSize, length -= kBlockSize) {
        ProcessBlock(input);
    }
    if (length > 0) {
        std::memcpy(m_block, input, length);
    }
}

void Md5::Finalize() {
    if (m_finalized) {
        return;
    }
    // The length is saved before padding, because Update counts the padding bytes in m_bitCount
    // too.
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<unsigned char>(m_bitCount >> (8 * i));
    }
    // A single 0x80 then zeros up to 56 bytes into a block, leaving room for the bit count.
    static const unsigned char padding[kBlockSize] = {0x80};
    size_t used = (m_bitCount / 8) % kBlockSize;
    // With 3 bytes used the padding is 53 bytes. With 60 used the length no longer fits in this
    // block, so 60 bytes of padding run on to byte 56 of the next one.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(padding, padLength);
    // These eight bytes complete the block, so Update processes it and leaves nothing buffered.
    Update(lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian(m_state[i], m_digest + 4 * i);
    }
    std::memset(m_block, 0, sizeof m_block);
    m_bitCount = 0;
    // Set only after the padding went in: Update ignores its input once this is true.
    m_finalized = true;
}

std::string Md5::HexDigest() const {
    if (!m_finalized) {
        return "";
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof m_digest);
    for (unsigned char byte : m_digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

void Md5::ProcessBlock(const unsigned char* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = LoadLittleEndian(block + 4 * i);
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (unsigned step = 0; step < 64; ++step) {
        unsigned round = step / 16;
        uint32_t mixed;
        unsigned wordIndex;
        switch (round) {
        case 0:
            mixed = (b & c) | (~b & d);
            wordIndex = step;
            break;
        case 1:
            mixed = (d & b) | (~d & c);
            // Step 16 takes word 81 % 16 = 1, then come 6 and 11: the round still uses each of the
            // 16 words once, in another order.
            wordIndex = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            wordIndex = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            wordIndex = (7 * step) % 16;
            break;
        }
        uint32_t rotated =
            RotateLeft(a + mixed + kSineTable[step] + words[wordIndex], kShifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // Adding to the state from before the block, modulo 2^32, chains each block to those before
    // it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

std::string Md5Hex(std::string_view bytes) {
    Md5 md5;
    md5.Update(bytes);
    md5.Finalize();
    return md5.HexDigest();
}
