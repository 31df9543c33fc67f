#pragma once

#include <QDir>
#include <QString>
#include <QUrl>
#include <optional>

#include "foundation/recordequality.h"
#include "foundation/timestamp.h"

// What the web platform client hands the template gallery. In memory only; the client
// maps its own payloads onto these.

// One entry of the template catalogue. Identified by id.
struct RemoteTemplateCatalogItem {
    QString id; // catalogue id
    QString title;
    QString summary;
    std::optional<QString> author;
    std::optional<QString> language;
    std::optional<QString> unit;
    std::optional<QString> category;
    std::optional<QString> recommendedThemeID;
    bool isFeatured = false;
    bool isPremium = false;
    bool isInstallable = false;
    bool previewAvailable = false;

    bool operator==(const RemoteTemplateCatalogItem& other) const
    {
        using RecordEquality::sameText;
        return sameText(id, other.id) && sameText(title, other.title) && sameText(summary, other.summary)
            && sameText(author, other.author) && sameText(language, other.language) && sameText(unit, other.unit)
            && sameText(category, other.category) && sameText(recommendedThemeID, other.recommendedThemeID)
            && isFeatured == other.isFeatured && isPremium == other.isPremium && isInstallable == other.isInstallable
            && previewAvailable == other.previewAvailable;
    }
};

// The preview of one catalogue entry.
struct RemoteTemplatePreview {
    QString templateID;
    QString title;
    QString summary;
    QString previewMarkdown;
    std::optional<QString> author;
    std::optional<QString> language;
    std::optional<QString> unit;
    std::optional<QString> category;
    std::optional<QString> recommendedThemeID;

    bool operator==(const RemoteTemplatePreview& other) const
    {
        using RecordEquality::sameText;
        return sameText(templateID, other.templateID) && sameText(title, other.title)
            && sameText(summary, other.summary) && sameText(previewMarkdown, other.previewMarkdown)
            && sameText(author, other.author) && sameText(language, other.language) && sameText(unit, other.unit)
            && sameText(category, other.category) && sameText(recommendedThemeID, other.recommendedThemeID);
    }
};

// A template installed on this machine from the catalogue. Identified by id.
struct InstalledTemplateArtifact {
    QString id;
    QString templateID; // catalogue id
    QString title;
    QUrl fileURL; // the installed template file
    Timestamp installedAt;

    // Two file URLs name the same location when their cleaned local paths are equal
    // (byte for byte: file names are not normalised on disk); other URLs compare as URLs.
    static bool sameFileLocation(const QUrl& a, const QUrl& b)
    {
        if (a.isLocalFile() && b.isLocalFile())
            return QDir::cleanPath(a.toLocalFile()) == QDir::cleanPath(b.toLocalFile());
        return a == b;
    }

    bool operator==(const InstalledTemplateArtifact& other) const
    {
        using RecordEquality::sameText;
        return sameText(id, other.id) && sameText(templateID, other.templateID) && sameText(title, other.title)
            && sameFileLocation(fileURL, other.fileURL) && installedAt == other.installedAt;
    }
};
