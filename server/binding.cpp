/*
 * Picks the listening host and the Host check; the check depends on the host before the
 * container's address replaces it, not on the result.
 */
#include "server/binding.h"

namespace ztl {

Binding chooseBinding(const Config& config, bool setUp, const char* containerBind) {
    const std::string host = setUp ? config.host : "127.0.0.1";
    const bool loopback = host == "127.0.0.1" || host == "localhost";
    Binding binding;
    binding.host = loopback && containerBind && *containerBind ? std::string(containerBind) : host;
    binding.checkHost = loopback && (!setUp || !config.secureCookie);
    return binding;
}

}  // namespace ztl
