/*
 * Makes the record of an opened vault from a folder path and carries it to and from JSON. The id
 * is drawn once, in from, and fromJson reads it back, so it stays the same across a save and a
 * load. toJson and fromJson spell the same keys separately, so a key must change in both.
 */
#include "vaultdescriptor.h"

#include <QDir>

#include "foundation/uuidtext.h"

VaultDescriptor VaultDescriptor::from(const QString& folderPath, std::optional<VaultEnumerationMode> preferredMode,
                                      const VolumeProbe& volumes)
{
    // The path of a folder URL: absolute, without the trailing "/" of directory form.
    QString path = QDir::isRelativePath(folderPath) ? QDir::current().absoluteFilePath(folderPath) : folderPath;
    // The size test spares the root: "//" ends as "/", while "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);

    VaultDescriptor descriptor;
    // "/home/notes" gives "notes"; the same cut on "/" would leave an empty name.
    descriptor.displayName = path == u"/" ? path : path.mid(path.lastIndexOf(u'/') + 1);
    descriptor.path = path;
    if (preferredMode) {
        descriptor.enumerationMode = *preferredMode;
    } else {
        // Both scores get the absolute, trimmed path, not the caller's text.
        const int lazyScore = VaultEnumerationModes::computeLazyBias(path, volumes);
        const int indexedScore = VaultEnumerationModes::computeIndexedBias(path, volumes);
        descriptor.enumerationMode =
            indexedScore >= lazyScore ? VaultEnumerationMode::indexedVault : VaultEnumerationMode::lazyTree;
    }
    descriptor.id = UuidText::random();
    descriptor.lastOpenedAt = Timestamp::now();
    return descriptor;
}

OrderedJson VaultDescriptor::toJson() const
{
    OrderedJson o = OrderedJson::object();
    o.insert(u"id"_qs, OrderedJson::uuid(id));
    o.insert(u"displayName"_qs, displayName);
    o.insert(u"path"_qs, path);
    // Tests presence, not content: an empty bookmark is still written, as "".
    if (bookmarkData)
        o.insert(u"bookmarkData"_qs, QString::fromLatin1(bookmarkData->toBase64()));
    o.insert(u"lastOpenedAt"_qs, OrderedJson::date(lastOpenedAt));
    o.insertIfPresent(u"mirrorWorkspaceId"_qs, mirrorWorkspaceId);
    o.insert(u"enumerationMode"_qs, rawValue(enumerationMode));
    return o;
}

JsonResult<VaultDescriptor> VaultDescriptor::fromJson(const QJsonValue& value)
{
    JsonReader r(value, QStringLiteral("VaultDescriptor"));
    VaultDescriptor d;
    d.id = r.uuid(u"id"_qs);
    d.displayName = r.string(u"displayName"_qs);
    d.path = r.string(u"path"_qs);
    d.bookmarkData = r.optBase64(u"bookmarkData"_qs);
    d.lastOpenedAt = r.date(u"lastOpenedAt"_qs);
    d.mirrorWorkspaceId = r.optString(u"mirrorWorkspaceId"_qs);
    d.enumerationMode =
        r.optEnumeration<VaultEnumerationMode>(u"enumerationMode"_qs).value_or(VaultEnumerationMode::lazyTree);
    // The reads above run unchecked; this one test keeps a half-filled descriptor from getting
    // out.
    if (!r.ok())
        return std::unexpected(r.error());
    return d;
}
