#include "core/gzip.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace ztl {
namespace {

// Window bits for deflate and inflate that ask zlib for the gzip wrapper instead of its own.
constexpr int gzipWindow = 15 + 16;
constexpr int memoryLevel = 8;  // zlib's default

// zlib counts in unsigned int; every body here is far smaller, and a larger one is refused
// rather than cut.
uInt checkedSize(std::size_t size, const char* failure) {
    if (size > std::numeric_limits<uInt>::max()) throw std::runtime_error(failure);
    return static_cast<uInt>(size);
}

}  // namespace

std::string gzip(std::string_view bytes, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindow, memoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("Cannot compress");
    std::string out;
    try {
        out.resize(deflateBound(&stream, checkedSize(bytes.size(), "Cannot compress")));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = checkedSize(out.size(), "Cannot compress");
    } catch (...) {
        deflateEnd(&stream);
        throw;
    }
    // deflateBound leaves room for the whole member, so one call finishes it.
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("Cannot compress");
    out.resize(written);
    return out;
}

std::string gunzip(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, gzipWindow) != Z_OK) throw std::runtime_error("Cannot decompress");
    std::string out;
    int result = Z_OK;
    try {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        stream.avail_in = checkedSize(compressed.size(), "Cannot decompress");
        char buffer[16384];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) break;
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (result != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole) throw std::runtime_error("Cannot decompress");
    return out;
}

}  // namespace ztl
