/*
 * Hashes a byte stream in 32-byte stripes, each feeding one 8-byte word to each of four lanes.
 * Bytes short of a stripe wait in a buffer between calls, so the split of the input does not
 * matter. The final value folds together the lanes, the total length and the waiting bytes without
 * changing the state, so more can be added afterwards.
 */
#include "core/ContentHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tessaryn {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// The bit count must stay within 1 to 63, since shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t RotateLeft(std::uint64_t value, int bits) noexcept {
    return (value << bits) | (value >> (64 - bits));
}

// Little-endian whatever the machine, so a journal reads alike on every one.
std::uint64_t Word(const unsigned char* bytes) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        // Copied rather than read through a cast pointer, because the bytes may lie at any
        // alignment.
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

constexpr std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) noexcept {
    return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

} // namespace

void ContentHash::AddStripe(const unsigned char* stripe) noexcept {
    for (int lane = 0; lane < 4; ++lane) {
        lanes_[lane] = Mix(lanes_[lane], Word(stripe + 8 * lane));
    }
}

void ContentHash::Add(std::string_view bytes) noexcept {
    length_ += bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    // With 20 bytes waiting, an added 50 give 12 to complete the stripe; of the other 38, 32 are
    // mixed directly and 6 wait.
    if (pendingSize_ > 0) {
        const std::size_t take = std::min(size, kStripe - pendingSize_);
        std::memcpy(pending_ + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
        // Returning here keeps the waiting bytes: the end of the function would reset their count
        // to 0.
        if (pendingSize_ < kStripe) {
            return;
        }
        AddStripe(pending_);
        pendingSize_ = 0;
    }
    // The lanes in locals: stored through the byte pointer's reach, they would go to memory and
    // back with every stripe, which made hashing a journal's content slower than copying it.
    std::uint64_t a = lanes_[0];
    std::uint64_t b = lanes_[1];
    std::uint64_t c = lanes_[2];
    std::uint64_t d = lanes_[3];
    for (; size >= kStripe; data += kStripe, size -= kStripe) {
        a = Mix(a, Word(data));
        b = Mix(b, Word(data + 8));
        c = Mix(c, Word(data + 16));
        d = Mix(d, Word(data + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
    // The buffer is empty by now and fewer than 32 bytes remain, so the tail fits at its start.
    std::memcpy(pending_, data, size);
    pendingSize_ = size;
}

std::uint64_t ContentHash::Value() const noexcept {
    std::uint64_t value = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) +
                          RotateLeft(lanes_[2], 12) + RotateLeft(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) {
        value = (value ^ Mix(0, lane)) * kPrime1 + kPrime3;
    }
    value += length_;
    std::size_t at = 0;
    // Of 13 waiting bytes, the first 8 go in as one word and the last 5 singly.
    for (; at + 8 <= pendingSize_; at += 8) {
        value = RotateLeft(value ^ Mix(0, Word(pending_ + at)), 27) * kPrime1 + kPrime3;
    }
    for (; at < pendingSize_; ++at) {
        value = RotateLeft(value ^ (pending_[at] * kPrime3), 11) * kPrime1;
    }
    // The shifts carry high bits down into low ones. Each step can be undone, the multipliers
    // being odd, so different values stay different here.
    value ^= value >> 33;
    value *= kPrime2;
    value ^= value >> 29;
    value *= kPrime3;
    value ^= value >> 32;
    return value;
}

std::uint64_t ContentHash::Of(std::string_view bytes) noexcept {
    ContentHash hash;
    hash.Add(bytes);
    return hash.Value();
}

} // namespace tessaryn
