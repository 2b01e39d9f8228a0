/*
 * Reports the outcome of a start to a stream and to the launcher's pipe; once either method has
 * written to the pipe, `answered` keeps failed() out of it.
 */
#include "server/answer.h"

namespace ztl {
namespace {

// The launcher's buffer for the reason of a failed start.
constexpr std::size_t messageLimit = 2048;

}  // namespace

void StartupAnswer::ready(std::ostream& output, const std::string& address) {
    output << "Zentally listening on " << address << std::endl;
    pipe.write("R" + address + "\n");
    answered = true;
}

void StartupAnswer::failed(std::ostream& errors, const std::string& text) {
    if (answered) {
        errors << "Zentally stopped after an error: " << text << "\n" << std::flush;
        return;
    }
    // Only the pipe's copy is cut: a 3,000-byte reason gives 2,050 bytes here.
    pipe.write("E" + text.substr(0, messageLimit) + "\n");
    answered = true;
    errors << "Zentally startup failed: " << text << "\n" << std::flush;
}

}  // namespace ztl
