/*
 * Links the skill store to the action palette. action() describes a skill as a palette entry whose
 * parameters carry the names of its inputs, and run() takes values under those same names, runs
 * the skill and words the outcome. connectRunner() installs run() as the action runner's way to
 * start a skill.
 */
#include "skillactions.h"

#include "automation/actionmessage.h"
#include "automation/actionrunner.h"
#include "settings/l10n.h"
#include "skillrunner.h"
#include "skilltexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace SkillActions {

namespace {

constexpr qsizetype clipboardLimit = 99999;
constexpr qsizetype detailLength = 200;
constexpr qsizetype displayLength = 200;

// A skill's title or description as the palette shows it: at most displayLength
// characters, cut with an ellipsis, so that a huge one costs the list nothing.
QString forDisplay(const QString& text)
{
    if (text.size() <= displayLength)
        return text;
    // One place is kept for the ellipsis: a text of 201 characters becomes 199 and the ellipsis,
    // 200 in all.
    return text.left(displayLength - 1) + QChar(0x2026);
}

} // namespace

ScriptAction action(const InstalledSkillArtifact& skill)
{
    const RunnerManifest& manifest = skill.manifest.manifest;
    ScriptAction action;
    action.id = QStringLiteral("skill:") + skill.id;
    action.group = ActionGroup::skills;
    action.title = forDisplay(skill.title);
    action.outcomeHint = SkillTexts::typeName(manifest.type);
    action.symbol = manifest.type == SkillType::tool ? QStringLiteral("wrench") : QStringLiteral("bolt.horizontal");
    action.detail = forDisplay(skill.manifest.skill.description.value_or(L10n::f(QStringLiteral("automation.skill.local"))));
    // A manifest without an inputs list gives an action without parameters. The key has to be the
    // input's own name, since run() passes the keys on unchanged.
    for (const SkillInput& input : manifest.inputs.value_or(QList<SkillInput>())) {
        ActionParam param;
        param.key = input.name;
        param.label = input.name;
        param.placeholder = input.description.value_or(input.defaultValue.value_or(QString()));
        param.defaultValue = input.defaultValue.value_or(QString());
        action.params.append(param);
    }
    action.precondition = ActionPrecondition::none;
    return action;
}

QList<ScriptAction> actions(const SkillRunner& runner)
{
    QList<ScriptAction> list;
    for (const InstalledSkillArtifact& skill : runner.listInstalledSkills())
        list.append(action(skill));
    return list;
}

ActionResult run(SkillRunner& runner, const QString& skillId, const QHash<QString, QString>& params)
{
    QMap<QString, QString> inputs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        inputs.insert(it.key(), it.value());
    const auto result = runner.runSkill(skillId, inputs, {});
    if (!result)
        return ActionResult::failure(result.error().description());
    const QString& output = result->output;
    // Without a QGuiApplication there is no clipboard to use, so the cast guards the access. An
    // output of 100,000 characters is not copied, yet the run still counts as a success.
    if (output.size() <= clipboardLimit && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(output);
    }
    // Unlike forDisplay(), the ellipsis comes on top of the limit, so a long output gives 201
    // characters.
    QString detail = output.left(detailLength);
    if (output.size() > detailLength)
        detail += QChar(0x2026);
    return ActionResult::ok(
        ActionMessage::german(QStringLiteral("automation.result.skill_ran"), {qint64(result->durationMs)}), detail);
}

void connectRunner(SkillRunner& runner)
{
    // The handler can outlive the store, so it holds a guarded pointer and answers with a failure
    // once the store is gone.
    const QPointer<SkillRunner> store(&runner);
    ActionRunner::setSkillRun([store](const QString& skillId, const QHash<QString, QString>& params) {
        if (!store)
            return QtFuture::makeReadyFuture(
                ActionResult::failure(ActionMessage::german(QStringLiteral("automation.result.skill_missing"))));
        // The skill runs to its end inside this call, on the calling thread; the future returned
        // is already finished.
        return QtFuture::makeReadyFuture(run(*store, skillId, params));
    });
}

} // namespace SkillActions
