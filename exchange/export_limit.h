// The size ceiling shared by every export file: whatever the format, the text or archive
// built in memory for one download stays within it, so a request cannot make the server
// hold more than a few times this much at once.
#pragma once

#include <cstddef>

#include "core/error.h"

namespace ztl {

inline constexpr std::size_t exportByteLimit = 8388608;  // 8 MiB

// Throws Error("narrow_filters", 422) when `size` bytes pass the ceiling: the user can only
// ask for fewer rows.
inline void checkExportSize(std::size_t size) {
    if (size > exportByteLimit) throw Error(errors::narrowFilters);
}

}  // namespace ztl
