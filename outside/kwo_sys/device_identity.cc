/*
 * Derives a 16-hex-digit device id from a seed. The seed is the first line of /etc/machine-id,
 * else one kept in kwo_device_id under `auth_path`, else a fresh random one written there so later
 * calls reuse it. The seed, prefixed "kwo-device:", is hashed with 64-bit FNV-1a and printed
 * zero-padded, so the same seed always gives the same id.
 */
#include "outside/kwo_sys/device_identity.h"

#include "outside/stand_in/private_files.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kwo_sys {

namespace {
uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
}  // namespace

std::string StableDeviceId(const std::string& auth_path) {
    std::string seed = FirstLine("/etc/machine-id");
    if (seed.empty()) {
        auto kept = std::filesystem::path(auth_path) / "kwo_device_id";
        seed = FirstLine(kept);
        if (seed.empty()) {
            std::random_device random;
            std::ostringstream fresh;
            fresh << std::hex << random() << random() << random() << random();
            seed = fresh.str();
            standin::WritePrivateFile(kept.string(), seed + "\n");
        }
    }
    // 16 hex digits plus the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(Fnv1a("kwo-device:" + seed)));
    return text;
}

}  // namespace kwo_sys
