// Where the server listens and whether it checks the Host header.
#pragma once

#include <string>

#include "core/config.h"

namespace ztl {

struct Binding {
    std::string host;  // the address the listener binds, as printed and reported
    bool checkHost;    // the Host header must name this machine
};

// Before first-run setup (`setUp` false) the server listens on 127.0.0.1 whatever the
// configuration says. A loopback host ("127.0.0.1" or "localhost") is replaced by
// `containerBind` when that is set and not empty (a container publishes the port from
// inside); any other host is kept. A loopback host is protected by the Host check, except
// after setup behind a secure (HTTPS) proxy.
Binding chooseBinding(const Config& config, bool setUp, const char* containerBind);

}  // namespace ztl
