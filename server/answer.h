// The server's report of how its start went: the "listening on" line and the launcher's one
// answer through the startup pipe, or the failure line. The launcher reads exactly one
// answer, "R" + address or "E" + reason, so once "R" is out nothing more goes into the
// pipe: a failure after it is the end of a running server, not a failed start.
//
// Used by the thread that runs the server; keeps only whether the ready answer went out.
#pragma once

#include <ostream>
#include <string>

#include "platform/platform.h"

namespace ztl {

class StartupAnswer {
public:
    explicit StartupAnswer(platform::StartupPipe& pipe) : pipe(pipe) {}

    // "Zentally listening on " + address on `output` (flushed), then "R" + address to the pipe.
    void ready(std::ostream& output, const std::string& address);

    // The failure `text` that ends the run. Before ready(): "E" + its first 2,048 bytes to the
    // pipe and "Zentally startup failed: " + text on `errors`. After ready(): nothing to the
    // pipe and "Zentally stopped after an error: " + text on `errors`.
    void failed(std::ostream& errors, const std::string& text);

private:
    platform::StartupPipe& pipe;
    bool answered = false;
};

}  // namespace ztl
