#include "core/gzip.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string mixed(std::size_t length) {
    std::string bytes(length, '\0');
    unsigned state = 7;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Runs of text with noise between them, so both matches and literals occur.
        bytes[i] = i % 64 < 40 ? "{\"name\":\"Rent\",\"amount\":980}"[i % 28]
                               : static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(Gzip, RoundTripsEveryLevelAndSize) {
    for (int level : {1, ztl::defaultCompression, ztl::smallestCompression})
        for (std::size_t size : {0u, 1u, 300u, 70000u, 1u << 20}) {
            const std::string bytes = mixed(size);
            const std::string packed = ztl::gzip(bytes, level);
            ASSERT_GE(packed.size(), 18u) << size;  // header and trailer
            EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3));
            EXPECT_EQ(ztl::gunzip(packed), bytes) << "level " << level << ", " << size << " bytes";
        }
}

TEST(Gzip, SameBytesGiveTheSameMember) {
    const std::string bytes = mixed(5000);
    EXPECT_EQ(ztl::gzip(bytes, ztl::smallestCompression),
              ztl::gzip(bytes, ztl::smallestCompression));
    EXPECT_LT(ztl::gzip(std::string(100000, 'a'), ztl::defaultCompression).size(), 1000u);
}

TEST(Gzip, RefusesWhatIsNotOneWholeMember) {
    const std::string packed = ztl::gzip(mixed(3000), ztl::defaultCompression);
    for (const std::string& broken :
         {std::string(), std::string("plain text"), packed.substr(0, packed.size() / 2),
          packed.substr(0, packed.size() - 1), packed + "x"}) {
        try {
            ztl::gunzip(broken);
            ADD_FAILURE() << "accepted " << broken.size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Cannot decompress");
        }
    }
}

}  // namespace
