// SPDX-License-Identifier: MIT
#include "RawAudio.hpp"

#include <bit>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace piano {
namespace {

// Builds the 32-bit pattern least-significant byte first, so the result does not depend on the
// host's byte order, then reinterprets those bits as an IEEE float. The caller must supply four
// readable bytes.
float littleEndianFloat(const unsigned char* bytes) {
    const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return std::bit_cast<float>(bits);
}

}  // namespace

std::vector<double> readStereoFloatAsMono(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // Reads the whole file into memory. istreambuf_iterator copies every byte as it stands,
    // including bytes that formatted extraction would skip as whitespace.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Each stereo frame is two 4-byte floats, so a usable file is a nonzero multiple of 8 bytes;
    // 88 200 bytes gives 11 025 frames.
    if (bytes.empty() || bytes.size() % 8 != 0)
        throw std::runtime_error(path + " is not interleaved stereo float");

    std::vector<double> mono(bytes.size() / 8);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double left = littleEndianFloat(&bytes[8 * i]);
        const double right = littleEndianFloat(&bytes[8 * i + 4]);
        mono[i] = 0.5 * (left + right);
    }
    return mono;
}

void writePcm16(const std::string& path, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * samples.size());
    for (const std::int16_t s : samples) {
        // The unsigned cast keeps the two's-complement bits, so -2 (0xFFFE) is written as FE then
        // FF.
        const auto bits = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    writeBytes(path, bytes);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's fail state covers both a failed open and a short write, so this one check
    // reports either.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace piano
