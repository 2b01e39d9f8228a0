// ztl::Error: the one exception for expected failures.
//
// Its what() text is a stable snake_case code ("invalid_input", "constraint", ...)
// and `status` the HTTP status it maps to. Codes never change meaning: the router
// turns them into answers and the browser into localised texts. Internal failures
// use the standard exceptions instead.
#pragma once

#include <stdexcept>
#include <string>

namespace ztl {

class Error : public std::runtime_error {
public:
    Error(std::string code, int status) : std::runtime_error(std::move(code)), status(status) {}

    int status;
};

}  // namespace ztl
