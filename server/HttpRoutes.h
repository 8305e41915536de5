#pragma once

#include "LeaderboardService.h"

#include <httplib.h>

namespace burnboard::server {

inline constexpr size_t maxBodyBytes = 256 * 1024;

// The six paths of the protocol and /healthz, with JSON errors for every mistake.
void installRoutes(httplib::Server& http, LeaderboardService& service);

} // namespace burnboard::server
