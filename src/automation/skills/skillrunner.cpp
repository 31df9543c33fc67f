#include "skillrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include "automation/automationlog.h"
#include "skillidentifier.h"

SkillRunner::SkillRunner(const QString& storageDirectory, QObject* parent)
    : QObject(parent)
    , m_storageDirectory(storageDirectory)
{
    if (!QDir().mkpath(m_storageDirectory))
        qCWarning(lcAutomation) << "cannot create the skill folder" << m_storageDirectory;
    loadInstalledSkills();
}

SkillRunner& SkillRunner::shared()
{
    static SkillRunner* runner = new SkillRunner(defaultStorageDirectory());
    return *runner;
}

QString SkillRunner::defaultStorageDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmere/Skills");
}

QString SkillRunner::filePath(const QString& id) const
{
    return m_storageDirectory + u'/' + id + QStringLiteral(".json");
}

void SkillRunner::loadInstalledSkills()
{
    const QDir folder(m_storageDirectory);
    if (!folder.exists())
        return;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("json"))
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcAutomation) << "skipping unreadable skill file" << entry.filePath() << file.errorString();
            continue;
        }
        const auto artifact = InstalledSkillArtifact::decode(file.readAll());
        if (!artifact) {
            qCDebug(lcAutomation) << "skipping skill file" << entry.filePath() << artifact.error().message;
            continue;
        }
        // A record whose id names no plain file could never be removed again (and would
        // have uninstall delete another file): it is not taken in.
        if (!SkillIdentifier::isValid(artifact->id)) {
            qCWarning(lcAutomation) << "skipping skill file" << entry.filePath() << "with an unusable id";
            continue;
        }
        m_installed.insert(artifact->id, *artifact);
    }
}

QList<InstalledSkillArtifact> SkillRunner::listInstalledSkills() const
{
    QList<InstalledSkillArtifact> list = m_installed.values();
    std::stable_sort(list.begin(), list.end(), [](const InstalledSkillArtifact& a, const InstalledSkillArtifact& b) {
        return a.title < b.title;
    });
    return list;
}

std::optional<InstalledSkillArtifact> SkillRunner::getSkill(const QString& id) const
{
    const auto found = m_installed.constFind(id);
    if (found == m_installed.constEnd())
        return std::nullopt;
    return *found;
}

std::expected<void, FileError> SkillRunner::installSkill(const SkillManifest& manifest)
{
    const QString& id = manifest.skill.id;
    if (!SkillIdentifier::isValid(id))
        return std::unexpected(
            FileError::withMessage(EINVAL, QString(), QStringLiteral("Ungueltige Skill-ID: \"%1\"").arg(id)));
    const InstalledSkillArtifact artifact =
        InstalledSkillArtifact::fromManifest(manifest, QDateTime::currentDateTimeUtc());
    const QString path = filePath(id);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(FileError::withMessage(EIO, path, file.errorString()));
    const QByteArray bytes = artifact.encoded();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        qCWarning(lcAutomation) << "cannot write the skill file" << path << reason;
        return std::unexpected(FileError::withMessage(EIO, path, reason));
    }
    m_installed.insert(id, artifact);
    emit installedSkillsChanged();
    return {};
}

std::expected<void, FileError> SkillRunner::installDownloadedSkill(const QString& requestedID,
                                                                   const SkillManifest& manifest)
{
    if (manifest.skill.id != requestedID)
        return std::unexpected(FileError::withMessage(
            EINVAL, QString(),
            QStringLiteral("Manifest gehoert zu Skill \"%1\", nicht zu \"%2\"").arg(manifest.skill.id, requestedID)));
    return installSkill(manifest);
}

void SkillRunner::uninstallSkill(const QString& id)
{
    const bool known = m_installed.remove(id) > 0;
    if (SkillIdentifier::isValid(id)) {
        QFile file(filePath(id));
        if (file.exists() && !file.remove())
            qCWarning(lcAutomation) << "cannot delete the skill file" << file.fileName() << file.errorString();
    }
    if (known)
        emit installedSkillsChanged();
}

QString SkillRunner::renderTemplate(const QString& text, const QHash<QString, QString>& variables)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    qsizetype close = -1; // the next "}}" at or after i + 2, once searched for
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), i);
        if (open < 0)
            break;
        if (close < open + 2)
            close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const auto found = variables.constFind(text.mid(open + 2, close - open - 2));
        if (found != variables.constEnd()) {
            out += QStringView(text).mid(i, open - i);
            out += *found;
            i = close + 2;
        } else {
            // Not a variable: keep one brace and look again from the next character,
            // so "{{{name}}}" still finds "{{name}}".
            out += QStringView(text).mid(i, open + 1 - i);
            i = open + 1;
        }
    }
    out += QStringView(text).mid(i);

    static const QRegularExpression leftover(QStringLiteral("\\{\\{[a-zA-Z_][a-zA-Z0-9_]*\\}\\}"));
    if (const auto match = leftover.match(out); match.hasMatch())
        qCDebug(lcAutomation) << "template keeps a placeholder without a value:" << match.captured(0);
    return out;
}

std::expected<SkillRunResult, SkillRunnerError> SkillRunner::runSkill(const QString& skillId,
                                                                      const QMap<QString, QString>& inputs,
                                                                      const QMap<QString, QString>& context)
{
    QElapsedTimer clock;
    clock.start();
    const auto found = m_installed.find(skillId);
    if (found == m_installed.end())
        return std::unexpected(SkillRunnerError::skillNotFound());
    const SkillManifest& manifest = found->manifest;
    const QList<SkillInput> declared = manifest.manifest.inputs.value_or(QList<SkillInput>());
    for (const SkillInput& input : declared) {
        if (input.required && !inputs.contains(input.name))
            return std::unexpected(SkillRunnerError::missingInput(input.name));
    }

    QHash<QString, QString> variables;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        variables.insert(it.key(), it.value());
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        variables.insert(QStringLiteral("context_") + it.key(), it.value());
    for (const SkillInput& input : declared) {
        if (input.defaultValue && !variables.contains(input.name))
            variables.insert(input.name, *input.defaultValue);
    }

    const std::optional<QString> text =
        manifest.manifest.promptTemplate ? manifest.manifest.promptTemplate : manifest.skill.bodyMd;
    if (!text)
        return std::unexpected(SkillRunnerError::templateRenderFailed(QStringLiteral("Kein Template gefunden")));

    SkillRunResult result;
    result.output = renderTemplate(*text, variables);
    result.durationMs = clock.elapsed();
    const auto& outputs = manifest.manifest.outputs;
    result.format = outputs && !outputs->isEmpty() ? outputs->first().type : QStringLiteral("markdown");
    result.metadata.insert(QStringLiteral("skill_id"), skillId);
    result.metadata.insert(QStringLiteral("skill_title"), manifest.skill.title);
    result.metadata.insert(QStringLiteral("skill_version"), QString::number(manifest.skill.version));
    result.metadata.insert(QStringLiteral("runner_version"), manifest.formatVersion);

    found->lastUsedAt = QDateTime::currentDateTimeUtc();
    emit installedSkillsChanged();
    return result;
}
