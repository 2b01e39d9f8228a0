// The startup answer's bytes, written by the server and read by the launcher; the same on
// every system.
#include <stdexcept>

#include "platform/launcher.h"

namespace ztl::platform {

std::string StartupAnswer::line() const {
    return (ready ? "R" + text : "E" + text.substr(0, reasonLimit)) + "\n";
}

StartupAnswer parseStartupAnswer(std::string_view data) {
    if (data.size() < 3 || data.back() != '\n' || (data[0] != 'R' && data[0] != 'E'))
        throw std::runtime_error("Invalid server startup response");
    // A failure text may hold line breaks of its own: only the final one ends the answer.
    return StartupAnswer{data[0] == 'R', std::string(data.substr(1, data.size() - 2))};
}

void StartupReport::ready(std::ostream& output, const std::string& address) {
    output << "Zentally listening on " << address << std::endl;
    pipe.write(StartupAnswer{true, address}.line());
    answered = true;
}

void StartupReport::failed(std::ostream& errors, const std::string& text) {
    if (answered) {
        errors << "Zentally stopped after an error: " << text << "\n" << std::flush;
        return;
    }
    pipe.write(StartupAnswer{false, text}.line());
    answered = true;
    errors << "Zentally startup failed: " << text << "\n" << std::flush;
}

}  // namespace ztl::platform
