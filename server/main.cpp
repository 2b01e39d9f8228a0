// The zentally program. Everything but the hand-over of the arguments lives in entry().
#include <string>
#include <vector>

#include "server/server.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

namespace {

// One wide argument as UTF-8; false for text that is not valid UTF-16.
bool narrow(const wchar_t* wide, std::string& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    text.assign(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), length, nullptr,
                            nullptr) != length)
        return false;
    text.pop_back();  // the terminating zero
    return true;
}

}  // namespace

// Windows hands the arguments over as UTF-16; the program works in UTF-8 throughout.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        if (!narrow(argv[i], arguments[static_cast<std::size_t>(i)])) {
            std::fputs("Zentally startup failed: Cannot read UTF-16 arguments\n", stderr);
            return 1;
        }
    }
    return ztl::entry(arguments);
}
#else
int main(int argc, char** argv) { return ztl::entry(std::vector<std::string>(argv, argv + argc)); }
#endif
