#pragma once

#include <QString>
#include <optional>

// Identifiers from replies or settings that go into a URL path.
namespace PlatformPath {

// The identifier percent-encoded as one path segment (everything but letters, digits
// and "-._~" is encoded, "/" included); nothing for "", "." and "..", which would
// name another path.
std::optional<QString> segment(const QString& id);

} // namespace PlatformPath
