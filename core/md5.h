#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// MD5 message digest (RFC 1321). Feed bytes with Update, then Finalize once and read HexDigest.
// Not thread-safe: one instance per thread.
class Md5 {
public:
    Md5();

    // Ignored once the digest has been finalised.
    void Update(const void* data, size_t length);
    void Update(std::string_view bytes);

    // Pads the message and produces the digest. Calling it again does nothing.
    void Finalize();

    // 32 lowercase hexadecimal digits, or "" before Finalize.
    std::string HexDigest() const;

private:
    void ProcessBlock(const unsigned char* block);

    uint32_t m_state[4];
    uint64_t m_bitCount;
    unsigned char m_block[64];
    unsigned char m_digest[16];
    bool m_finalized;
};

// The MD5 digest of `bytes` as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
