// DOS file attributes: read-only is the owner write bit; hidden, system and
// archive live in the extended attribute user.DOSATTRIB as "0x" and hexadecimal
// digits followed by a NUL byte (the convention Wine, dosemu2 and Samba share).
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::uint8_t kDosAttrReadOnly = 0x01;
constexpr std::uint8_t kDosAttrHidden = 0x02;
constexpr std::uint8_t kDosAttrSystem = 0x04;
constexpr std::uint8_t kDosAttrArchive = 0x20;

int GetDosAttributes(std::string_view dosName, std::uint8_t& attributes);
// Sets read-only through the owner write bit and the others through the extended
// attribute; where the file system keeps no extended attributes that part is skipped.
int SetDosAttributes(std::string_view dosName, std::uint8_t attributes);
// Gives `to` the read-only state of `from` and its user.DOSATTRIB value byte for
// byte, whatever its form (a missing value is removed from `to`).
int CopyDosAttributes(std::string_view fromDosName, std::string_view toDosName);

// Parses a user.DOSATTRIB value ("0x22" with or without a NUL); false when it is
// not in the text form.
bool ParseDosAttributeText(std::string_view value, std::uint8_t& attributes);
