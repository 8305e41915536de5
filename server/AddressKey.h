#pragma once

#include <string>

struct sockaddr_storage;

namespace burnboard::server {

// The address a client counts as, for connection caps and rate limits: IPv4 whole (also when
// mapped into IPv6), IPv6 by its /64, which one subscriber holds whole.
std::string addressKey(const sockaddr_storage& address);
// The same for an address as text; text that is no address stays as it is.
std::string addressKey(const std::string& address);
// One spelling of a whole address (an IPv4 address mapped into IPv6 as IPv4), to compare two;
// empty for text that is no address.
std::string normalAddress(const std::string& address);

} // namespace burnboard::server
