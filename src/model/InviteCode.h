#pragma once

#include <QString>

namespace burnboard::InviteCode {

inline constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int length = 8;

// 8 characters, each drawn uniformly from the 32-character alphabet.
QString generate();

} // namespace burnboard::InviteCode
