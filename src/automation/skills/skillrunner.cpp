/*
 * Keeps the installed skills in a map backed by one JSON file per skill, and renders a skill's
 * template into text. The constructor starts reading the folder in the background; whatever needs
 * the map first calls ensureLoaded, which waits for that read and merges it once. Installing
 * writes the file before the map, uninstalling clears both, and installedSkillsChanged tells
 * listeners about changes. Running a skill is text substitution alone: inputs, context and
 * defaults become variables for renderTemplate.
 */
#include "skillrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <cerrno>

#include "automation/actionmessage.h"
#include "automation/automationlog.h"
#include "foundation/boundedfilereader.h"
#include "foundation/futures.h"
#include "settings/l10n.h"
#include "skillidentifier.h"

SkillRunner::SkillRunner(const QString& storageDirectory, QObject* parent)
    : QObject(parent)
    , m_storageDirectory(storageDirectory)
{
    // A failure here is only logged: the read then yields no skills, and installSkill reports its
    // own error when it cannot open the file.
    if (!QDir().mkpath(m_storageDirectory))
        qCWarning(lcAutomation) << "cannot create the skill folder" << m_storageDirectory;
    // The task gets its own copy of the path and calls a static function, so it touches no member
    // of this object while running on another thread.
    const QString folder = m_storageDirectory;
    m_loading = QtConcurrent::run([folder] { return readInstalledSkills(folder); });
    Futures::then(m_loading, this, [this](const Skills&) {
        // If a caller has already forced the load, the map was merged then and nothing changes
        // now, so no signal is sent.
        if (m_loaded)
            return;
        ensureLoaded();
        emit installedSkillsChanged();
    });
}

// Blocks the caller until the background read has finished, on the first call only. It is const so
// that plain getters can trigger the load.
void SkillRunner::ensureLoaded() const
{
    if (m_loaded)
        return;
    m_loading.waitForFinished();
    m_loaded = true;
    // A read that ended without a result counts as an empty store; calling result() on such a
    // future is not allowed.
    if (m_loading.resultCount() == 0)
        return;
    // Skills installed meanwhile are newer than their files as read.
    const Skills read = m_loading.result();
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        if (!m_installed.contains(it.key()))
            m_installed.insert(it.key(), it.value());
}

const QMap<QString, InstalledSkillArtifact>& SkillRunner::installedSkills() const
{
    ensureLoaded();
    return m_installed;
}

SkillRunner& SkillRunner::shared()
{
    // Allocated once and never deleted, so no destructor runs at program exit, when other objects
    // it relies on may already be gone.
    static SkillRunner* runner = new SkillRunner(defaultStorageDirectory());
    return *runner;
}

QString SkillRunner::defaultStorageDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillmere/Skills");
}

// Puts the id into the path unchanged, so callers check it with SkillIdentifier::isValid first.
QString SkillRunner::filePath(const QString& id) const
{
    return m_storageDirectory + u'/' + id + QStringLiteral(".json");
}

SkillRunner::Skills SkillRunner::readInstalledSkills(const QString& storageDirectory)
{
    Skills skills;
    const QDir folder(storageDirectory);
    if (!folder.exists())
        return skills;
    // Every entry is looked at, devices and links included, so that one that is not a
    // regular file is named in the log rather than passed over unseen.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The comparison is case-sensitive and looks at the last extension only: "a.b.json" is
        // read, "a.JSON" is not.
        if (entry.suffix() != QLatin1String("json"))
            continue;
        const auto read = BoundedFileReader::read(entry.filePath(), maxManifestBytes);
        if (!read) {
            qCWarning(lcAutomation).noquote() << "skipping skill file" << entry.filePath() + u':' << read.error().message;
            continue;
        }
        const auto artifact = InstalledSkillArtifact::decode(read->bytes);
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
        // The key is the id inside the record, not the file name. If two files carry the same id,
        // the later one in name order wins.
        skills.insert(artifact->id, *artifact);
    }
    return skills;
}

QList<InstalledSkillArtifact> SkillRunner::listInstalledSkills() const
{
    ensureLoaded();
    QList<InstalledSkillArtifact> list = m_installed.values();
    // The map yields values in id order and the sort is stable, so equal titles stay ordered by
    // id. Titles compare by character code, which puts "Zebra" before "apple".
    std::stable_sort(list.begin(), list.end(), [](const InstalledSkillArtifact& a, const InstalledSkillArtifact& b) {
        return a.title < b.title;
    });
    return list;
}

std::optional<InstalledSkillArtifact> SkillRunner::getSkill(const QString& id) const
{
    ensureLoaded();
    const auto found = m_installed.constFind(id);
    if (found == m_installed.constEnd())
        return std::nullopt;
    return *found;
}

std::expected<void, FileError> SkillRunner::installSkill(const SkillManifest& manifest)
{
    ensureLoaded();
    const QString& id = manifest.skill.id;
    if (!SkillIdentifier::isValid(id))
        return std::unexpected(
            FileError::withMessage(EINVAL, QString(), L10n::f(QStringLiteral("automation.skill.invalid_id"), {id})));
    const InstalledSkillArtifact artifact =
        InstalledSkillArtifact::fromManifest(manifest, QDateTime::currentDateTimeUtc());
    const QString path = filePath(id);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an earlier installation's file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(FileError::withMessage(EIO, path, file.errorString()));
    const QByteArray bytes = artifact.encoded();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        qCWarning(lcAutomation) << "cannot write the skill file" << path << reason;
        return std::unexpected(FileError::withMessage(EIO, path, reason));
    }
    // Reached only after the commit, so a failed installation changes neither the map nor its
    // listeners' view.
    m_installed.insert(id, artifact);
    emit installedSkillsChanged();
    return {};
}

std::expected<void, FileError> SkillRunner::installDownloadedSkill(const QString& requestedID,
                                                                   const SkillManifest& manifest)
{
    // Without this check, a reply carrying a different id would install or overwrite a skill the
    // user did not ask for.
    if (manifest.skill.id != requestedID)
        return std::unexpected(FileError::withMessage(
            EINVAL, QString(),
            L10n::f(QStringLiteral("automation.skill.manifest_of_another_skill"), {manifest.skill.id, requestedID})));
    return installSkill(manifest);
}

void SkillRunner::uninstallSkill(const QString& id)
{
    ensureLoaded();
    const bool known = m_installed.remove(id) > 0;
    // An invalid id never reaches the path. A valid id that is not in the map still has its file
    // deleted, but no signal follows.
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
    // With the largest possible limit no piece is refused, so the optional always holds a value.
    return *renderTemplate(text, variables, std::numeric_limits<qsizetype>::max());
}

// Scans the text once from left to right and gives nullopt as soon as the output would pass
// maxLength. Inserted values are not scanned again, so a value containing "{{x}}" appears
// literally. Names must match exactly: "{{ name }}" does not find "name".
std::optional<QString> SkillRunner::renderTemplate(const QString& text, const QHash<QString, QString>& variables,
                                                   qsizetype maxLength)
{
    QString out;
    out.reserve(qMin(text.size(), maxLength));
    // Appends a piece unless the text would then pass the limit.
    const auto append = [&out, maxLength](QStringView piece) {
        // Subtracting from the limit, rather than adding the sizes, cannot overflow even when
        // maxLength is the largest qsizetype.
        if (piece.size() > maxLength - out.size())
            return false;
        out += piece;
        return true;
    };
    qsizetype i = 0;
    qsizetype close = -1; // the next "}}" at or after i + 2, once searched for
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), i);
        if (open < 0)
            break;
        // An earlier "}}" that still lies at or after open + 2 is still the nearest one, so it is
        // reused. This avoids repeated long searches when many "{{" precede a distant "}}".
        if (close < open + 2)
            close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const auto found = variables.constFind(text.mid(open + 2, close - open - 2));
        if (found != variables.constEnd()) {
            if (!append(QStringView(text).mid(i, open - i)) || !append(*found))
                return std::nullopt;
            i = close + 2;
        } else {
            // Not a variable: keep one brace and look again from the next character,
            // so "{{{name}}}" still finds "{{name}}".
            if (!append(QStringView(text).mid(i, open + 1 - i)))
                return std::nullopt;
            // With name = "Ada", "{{{name}}}" first looks up "{name" and fails, emits "{" and
            // moves to 1. There "name" matches, i becomes 9, and the final "}" is added after the
            // loop, giving "{Ada}".
            i = open + 1;
        }
    }
    if (!append(QStringView(text).mid(i)))
        return std::nullopt;

    // Only a diagnostic: the first leftover is logged and the text is returned unchanged.
    static const QRegularExpression leftover(QStringLiteral("\\{\\{[a-zA-Z_][a-zA-Z0-9_]*\\}\\}"));
    if (const auto match = leftover.match(out); match.hasMatch())
        qCDebug(lcAutomation) << "template keeps a placeholder without a value:" << match.captured(0);
    return out;
}

std::expected<SkillRunResult, SkillRunnerError> SkillRunner::runSkill(const QString& skillId,
                                                                      const QMap<QString, QString>& inputs,
                                                                      const QMap<QString, QString>& context)
{
    // Started before ensureLoaded, so the reported duration includes any wait for the store to
    // load.
    QElapsedTimer clock;
    clock.start();
    ensureLoaded();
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
    // Context entries are added after the inputs and replace equal names: context "lang" becomes
    // "context_lang" and wins over an input of that name.
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        variables.insert(QStringLiteral("context_") + it.key(), it.value());
    // Defaults come last and fill only names still unset, so they never replace a supplied value.
    for (const SkillInput& input : declared) {
        if (input.defaultValue && !variables.contains(input.name))
            variables.insert(input.name, *input.defaultValue);
    }

    // The body text is used only when no prompt template is present; a present but empty template
    // still wins.
    const std::optional<QString> text =
        manifest.manifest.promptTemplate ? manifest.manifest.promptTemplate : manifest.skill.bodyMd;
    if (!text)
        return std::unexpected(SkillRunnerError::templateRenderFailed(
            ActionMessage::german(QStringLiteral("automation.result.no_template"))));

    std::optional<QString> rendered = renderTemplate(*text, variables, maxOutputLength);
    if (!rendered)
        return std::unexpected(SkillRunnerError::templateRenderFailed(
            ActionMessage::german(QStringLiteral("automation.result.output_too_long"), {qint64(maxOutputLength)})));
    SkillRunResult result;
    result.output = std::move(*rendered);
    result.durationMs = clock.elapsed();
    const auto& outputs = manifest.manifest.outputs;
    // The first declared output sets the format; an absent or empty list falls back to "markdown".
    result.format = outputs && !outputs->isEmpty() ? outputs->first().type : QStringLiteral("markdown");
    result.metadata.insert(QStringLiteral("skill_id"), skillId);
    result.metadata.insert(QStringLiteral("skill_title"), manifest.skill.title);
    result.metadata.insert(QStringLiteral("skill_version"), QString::number(manifest.skill.version));
    result.metadata.insert(QStringLiteral("runner_version"), manifest.formatVersion);

    // The iterator points into the map, so this updates the stored entry in place; no file is
    // written here. The result is complete before the signal, because a slot may alter the map
    // that manifest refers into.
    found->lastUsedAt = QDateTime::currentDateTimeUtc();
    emit installedSkillsChanged();
    return result;
}
