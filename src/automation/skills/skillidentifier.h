#pragma once

#include <QString>

// Skill identifiers come from the platform and name the installed files ("<id>.json").
// Only identifiers that are one plain file name stem are accepted: ASCII letters,
// digits, ".", "_" and "-", no "..", at most 250 characters (so the file name with its
// extension stays within a file system's name limit).
namespace SkillIdentifier {

inline constexpr qsizetype maximumLength = 250;

bool isValid(const QString& id);

} // namespace SkillIdentifier
