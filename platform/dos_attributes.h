// DOS file attributes: read-only is the owner write bit; hidden, system and
// archive live in the extended attribute user.DOSATTRIB (the convention Wine,
// dosemu2 and Samba share: "0x" and hexadecimal digits followed by a NUL byte,
// or a binary form in newer Samba versions).
#pragma once

#include <string_view>

// Gives `to` the read-only state of `from` and its user.DOSATTRIB value byte for
// byte, whatever its form (a missing value is removed from `to`); where the
// file system keeps no extended attributes that part is skipped.
int CopyDosAttributes(std::string_view fromDosName, std::string_view toDosName);
