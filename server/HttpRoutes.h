#pragma once

#include "LeaderboardService.h"
#include "RequestBudget.h"

#include <httplib.h>

namespace burnboard::server {

// The six paths of the protocol and /healthz, with JSON errors for every mistake.
// `trustedProxy` is the one address whose X-Forwarded-For names the client; empty trusts none.
// `publicURL` is the backend address friends use, for join pages; empty takes it from each request.
void installRoutes(httplib::Server& http, LeaderboardService& service, const std::string& trustedProxy = {},
                   const std::string& publicURL = {});

// The address the per-client limits count against.
std::string clientAddress(const httplib::Request& req, const std::string& trustedProxy);

} // namespace burnboard::server
