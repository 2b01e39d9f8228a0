// gzip (RFC 1952) through zlib, for the answers the HTTP front end compresses for a browser
// that takes them that way, and for the static assets compressed once at start-up. Kept
// apart from the rest of core/ so that only the server links zlib.
//
// Threads: the functions share nothing; any thread may call them at any time.
#pragma once

#include <string>
#include <string_view>

namespace ztl {

// zlib's levels: its default, for an answer compressed while its client waits (a fair
// trade of time for bytes), and its smallest, for an asset compressed once.
inline constexpr int defaultCompression = 6;
inline constexpr int smallestCompression = 9;

// `bytes` as one gzip member at `level` (1 to 9). The header carries no file name and no
// time, so the same bytes always give the same result. Throws std::runtime_error
// "Cannot compress" when zlib fails, which only running out of memory makes it do.
std::string gzip(std::string_view bytes, int level);

// The bytes of the gzip member `compressed`; std::runtime_error "Cannot decompress" when it
// is not one whole member.
std::string gunzip(std::string_view compressed);

}  // namespace ztl
