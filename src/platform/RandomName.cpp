/*
 * Draws 32 bytes at a time from the kernel's random source and maps each accepted byte onto 62
 * letters and digits until the name is long enough.
 */
#include "platform/RandomName.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/Exception.h"

namespace zelvanto::platform {

std::string RandomFileName(std::size_t length) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned alphabetSize = sizeof(alphabet) - 1;  // 62
    std::string name;
    // A length of 0 returns an empty name without reading randomness; rejected bytes only cost
    // another batch.
    while (name.size() < length) {
        unsigned char bytes[32];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            throw Exception(std::string("No random source for a file name: ") +
                            std::strerror(errno));
        for (unsigned char b : bytes)
            // 248 = 4 * 62: dropping bytes above it keeps every character equally likely
            if (b < 248 && name.size() < length) name += alphabet[b % alphabetSize];
    }
    return name;
}

}  // namespace zelvanto::platform
