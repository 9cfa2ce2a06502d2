// Little-endian reading and writing of fixed-size integers, the byte order of every map file on every host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// True where integers lie in memory least significant byte first, as they do in the files.
constexpr bool HostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Stores v at p as 2 bytes, least significant first; returns the place after them. For buffers sized in advance.
inline unsigned char* storeInt16(unsigned char* p, std::int16_t v)
{
    std::uint16_t u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    return p + 2;
}

// Stores v at p as 4 bytes, least significant first; returns the place after them. For buffers sized in advance.
inline unsigned char* storeInt32(unsigned char* p, std::int32_t v)
{
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
    return p + 4;
}

// Appends v as 4 bytes, least significant first.
inline void putInt32(std::vector<unsigned char>& out, std::int32_t v)
{
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// Appends v as 8 bytes, least significant first.
inline void putUint64(std::vector<unsigned char>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Stores v at p as 8 bytes, least significant first; returns the place after them. For buffers sized in advance.
inline unsigned char* storeUint64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    return p + 8;
}

// Appends v as 2 bytes, least significant first.
inline void putInt16(std::vector<unsigned char>& out, std::int16_t v)
{
    std::uint16_t u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<unsigned char>(u));
    out.push_back(static_cast<unsigned char>(u >> 8));
}

// The 4 bytes at p, least significant first.
inline std::int32_t getInt32(const unsigned char* p)
{
    std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

// The 8 bytes at p, least significant first.
inline std::uint64_t getUint64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The 2 bytes at p, least significant first.
inline std::int16_t getInt16(const unsigned char* p)
{
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}
