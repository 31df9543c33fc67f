#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "platformfailure.h"
#include "remotetemplaterecords.h"

class TessaramindService;
class TemplateCatalog;

// What an installation writes: the definition's texts.
struct TemplateInstallPayload {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> fileName;
    std::optional<QString> content;
    std::optional<QString> previewMarkdown;
};

// Installs platform templates as Markdown files in a local storage folder, and lists the
// installed template files found there. An installed template file lies directly in the
// storage folder; its name, upper-cased, contains "_TMPLT" and its extension,
// lower-cased, is "md". Main thread only; the folder scan runs in the background.
class TemplateInstaller : public QObject {
    Q_OBJECT
public:
    TemplateInstaller(TessaramindService& service, TemplateCatalog& catalog, QObject* parent = nullptr);

    // The installer of the program's client (TessaramindService::shared()).
    static TemplateInstaller& shared();

    // The result of the last folder scan, newest first.
    QList<InstalledTemplateArtifact> installedTemplates() const { return m_installedTemplates; }

    // POST "/templates/<id>/install" {"source": "catalog"} (1 retry, only before the request
    // left); 200 or 201 must carry a readable acknowledgement. Then the template's
    // definition is fetched and written into the storage folder (writeInstalledTemplate),
    // and a folder scan is started. The artifact names the requested id as id and
    // templateID, the definition's title and the time of the call. 404
    // documentNotFound, 403 featureNotAvailable, other statuses serverError.
    QFuture<PlatformResult<InstalledTemplateArtifact>> installTemplate(const QString& templateID,
                                                                       const QString& storageRoot);
    // Scans the storage folder in the background; the result replaces installedTemplates
    // (empty when the folder cannot be listed). Returns at once.
    void refreshInstalledTemplates(const QString& storageRoot);

    // ---- The steps, for tests ----

    // An install reply: {"data": ack} or a bare ack, whose members must have their types.
    // Fails with unknown("Template install response could not be decoded.").
    static PlatformResult<void> decodeTemplateInstallAck(const QByteArray& body);

    // The file name's stem for a title: every character that is not a letter, mark or
    // digit, "-", "_" or a space becomes "_"; trimmed; spaces become "_"; "template" when
    // empty. Cut at a character boundary so that the whole file name stays one path
    // component within the file system's name limit.
    static QString sanitizeTemplateFileName(const QString& name);
    // The file name for a stem: "<stem>_TMPLT.md", or "<stem>.md" when the stem,
    // upper-cased, already ends in "_TMPLT".
    static QString installedFileName(const QString& stem);

    // Creates the storage folder when missing and writes the payload's content (else its
    // preview markdown) unchanged as UTF-8, atomically, under the name made from its file
    // name, else title, else the template id. A file of that name that holds other text
    // (another template, or one the user edited) is never replaced: the text goes under
    // the first free name "<name stem>_2.md", "_3", ...; a file with the same text is
    // replaced. unknown("Template content is empty.") when the text is empty or only
    // white space, and nothing is written. Returns the written file's path.
    static PlatformResult<QString> writeInstalledTemplate(const TemplateInstallPayload& payload,
                                                          const QString& templateID, const QString& storageRoot);

    // The installed template files directly in the folder (hidden files skipped), newest
    // modification first; equal dates keep the listing's order. Empty when the folder
    // cannot be listed. Safe to run off the main thread.
    static QList<InstalledTemplateArtifact> scanInstalledTemplates(const QString& storageRoot);

signals:
    void installedTemplatesChanged();

private:
    TessaramindService& m_service;
    TemplateCatalog& m_catalog;
    QList<InstalledTemplateArtifact> m_installedTemplates;
};
