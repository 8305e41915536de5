#pragma once

#include "model/JoinLink.h"

#include <httplib.h>

#include <QString>

#include <optional>
#include <string>

namespace burnboard::server {

std::string htmlEscape(const QString& text);

// The page an invite link opens in a browser: who invites, how to install, and a button that
// hands the invitation to the app. No scripts.
std::string joinPage(const QString& handle, const JoinLink& link);
std::string unknownInvitePage();
// For an address that looked up too many codes.
std::string busyInvitePage();

// The backend address friends use, for the page's button: `configured` when given, else the
// address this request came to (https when the trusted proxy says so) with /api.
std::optional<QString> publicBackendURL(const httplib::Request& req, const std::string& configured,
                                        const std::string& trustedProxy);

} // namespace burnboard::server
