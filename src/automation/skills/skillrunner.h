#pragma once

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
// read once when the store is created. A local run fills the skill's template with
// the caller's inputs and context and returns the text; whatever the skill's type,
// nothing the manifest names is ever executed. Main thread only.
class SkillRunner : public QObject {
    Q_OBJECT
public:
    // A store over the given folder, created with its parents when missing, and the
    // skills already installed there.
    explicit SkillRunner(const QString& storageDirectory, QObject* parent = nullptr);

    // The program's store, over defaultStorageDirectory(); created on first use.
    static SkillRunner& shared();
    static QString defaultStorageDirectory();

    QString storageDirectory() const { return m_storageDirectory; }
    // The installed skills by id.
    const QMap<QString, InstalledSkillArtifact>& installedSkills() const { return m_installed; }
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

    // The file of an id in the storage folder.
    QString filePath(const QString& id) const;

signals:
    // An installation, an uninstallation or a run's last-use date.
    void installedSkillsChanged();

private:
    void loadInstalledSkills();

    QString m_storageDirectory;
    QMap<QString, InstalledSkillArtifact> m_installed;
};
