#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// The body of a successful update check answer. Its JSON keys are snake-case.
struct UpdateResult {
    bool updateAvailable = false; // "update_available", required
    std::optional<QString> version; // "version"
    std::optional<bool> mandatory; // "mandatory": may not be skipped or postponed
    std::optional<QString> releaseNotes; // "release_notes", one item per line
    std::optional<QString> releaseNotesUrl; // "release_notes_url"
    std::optional<QString> downloadUrl; // "download_url"
    std::optional<qint64> fileSize; // "file_size", bytes; an integer without fraction
    std::optional<QString> checksumSha256; // "checksum_sha256", hexadecimal
    std::optional<QString> publishedAt; // "published_at", as the server writes it

    OrderedJson toJson() const;
    static JsonResult<UpdateResult> fromJson(const QJsonValue& value);

    bool operator==(const UpdateResult& other) const;
};
