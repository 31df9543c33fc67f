#pragma once

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

#include "foundation/expected.h"
#include "foundation/fileerror.h"
#include "installedskillartifact.h"
#include "skillrunnererror.h"
#include "skillrunresult.h"

// The installed skills and their local runs. Each installed skill is one file,
// "<id>.json", in the storage folder ("Quillmere/Skills" in the user's data folder),
// read once, off the main thread, when the store is created (a file larger than
// maxManifestBytes, or one that is not a regular file, is skipped with a log line).
// The first question asked before that read has ended waits for it. A local run fills
// the skill's template with the caller's inputs and context and returns the text, at
// most maxOutputLength characters; whatever the skill's type, nothing the manifest
// names is ever executed. Main thread only.
class SkillRunner : public QObject {
    Q_OBJECT
public:
    // The largest skill file read: 4 MiB, a thousand times a real manifest.
    static constexpr qint64 maxManifestBytes = qint64(4) * 1024 * 1024;
    // The longest text a run renders: 1 Mi characters, ten times what goes to the
    // clipboard. A template whose placeholders would make more fails before the text
    // is built.
    static constexpr qsizetype maxOutputLength = 1024 * 1024;

    // A store over the given folder, created with its parents when missing, and the
    // skills already installed there.
    explicit SkillRunner(const QString& storageDirectory, QObject* parent = nullptr);

    // The program's store, over defaultStorageDirectory(); created on first use.
    static SkillRunner& shared();
    static QString defaultStorageDirectory();

    QString storageDirectory() const { return m_storageDirectory; }
    // The installed skills by id.
    const QMap<QString, InstalledSkillArtifact>& installedSkills() const;
    // Whether the skill files have been read.
    bool isLoaded() const { return m_loaded; }
    // All installed skills by title, in character-code order; equal titles by id.
    QList<InstalledSkillArtifact> listInstalledSkills() const;
    std::optional<InstalledSkillArtifact> getSkill(const QString& id) const;

    // Writes the manifest as an installed record (replacing one of the same id) and
    // keeps it. An id that is not a plain file name stem is refused with EINVAL, a
    // failed write passed on; either way the store is left as it was.
    std::expected<void, FileError> installSkill(const SkillManifest& manifest);
    // The same for a manifest downloaded for requestedID: a manifest of another skill
    // is refused (EINVAL) and nothing is written.
    std::expected<void, FileError> installDownloadedSkill(const QString& requestedID, const SkillManifest& manifest);
    // Forgets the skill and deletes its file. Never fails; an id that is not a plain
    // file name stem deletes nothing.
    void uninstallSkill(const QString& id);

    // Renders the skill's template: the prompt template, else the skill's Markdown
    // body. Required inputs must be in inputs (a default does not stand in); every
    // context entry is available as "context_<key>"; optional inputs fall back to
    // their defaults. Sets the record's last use (in memory only).
    std::expected<SkillRunResult, SkillRunnerError>
    runSkill(const QString& skillId, const QMap<QString, QString>& inputs, const QMap<QString, QString>& context);

    // Replaces each "{{name}}" whose name is a variable by its value, in one pass from
    // the start: a value is never searched again, so a value holding a placeholder stays
    // as it is. Placeholders without a variable stay in the text.
    static QString renderTemplate(const QString& text, const QHash<QString, QString>& variables);
    // The same, but nothing when the result would be longer than maxLength characters:
    // it stops as soon as it would pass it, before building more.
    static std::optional<QString> renderTemplate(const QString& text, const QHash<QString, QString>& variables,
                                                 qsizetype maxLength);

    // The file of an id in the storage folder.
    QString filePath(const QString& id) const;

signals:
    // An installation, an uninstallation or a run's last-use date.
    void installedSkillsChanged();

private:
    using Skills = QMap<QString, InstalledSkillArtifact>;
    // Reads and decodes the skill files of the folder; any thread.
    static Skills readInstalledSkills(const QString& folder);
    // Takes in the skills read in the background, waiting for them when need be.
    void ensureLoaded() const;

    QString m_storageDirectory;
    mutable Skills m_installed;
    mutable QFuture<Skills> m_loading;
    mutable bool m_loaded = false;
};
