// The server program: its command line, start-up, HTTP listener, launcher handshake and
// orderly shutdown. The listener (server/listener.h) hands every request through the
// Controller (server/controller.h) to the application; nothing in this layer keeps state
// between requests.
//
// Ownership: `entry` owns the configuration, the application and the listener for the
// whole run; the listener is stopped before the application it calls is destroyed.
//
// Threads: the main thread runs `entry` from start to exit and does the whole shutdown;
// the library's accept thread and one thread per connection call the Controller.
#pragma once

#include <string>
#include <vector>

namespace ztl {

// Runs the program with `arguments` (the program name first) and returns the exit code:
//   --help, --version                    0, the text on standard output
//   -c FILE                              console mode; stops on SIGINT or SIGTERM
//   -c FILE --windows-helper-handles EVENT PIPE
//                                        launcher mode; answers once through PIPE ("R"
//                                        host:port or "E" text, each ending in a line
//                                        feed), stops when EVENT becomes readable
//   anything else                        2, a hint on standard error
// After an orderly stop 0; when the start fails 1, with "Zentally startup failed: " and
// the reason on standard error; when a started server fails 1, with "Zentally stopped after
// an error: " and the reason, and nothing more through PIPE (platform/launcher.h).
int entry(const std::vector<std::string>& arguments);

}  // namespace ztl
