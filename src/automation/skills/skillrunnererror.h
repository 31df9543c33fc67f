/*
 * Carries one failure as a plain value: a kind and up to two texts. The constructor is private, so
 * callers go through the named factories, which pair each kind with the texts that description()
 * puts into its message.
 */
#pragma once

#include <QString>

#include "platform/skillrecords.h"

// A failure of the skill store or of a local run. Descriptions are fixed German texts
// (ActionMessage::german), which the window shows in the interface language.
class SkillRunnerError {
public:
    enum class Kind {
        missingInput,
        invalidInputType,
        templateRenderFailed,
        permissionDenied,
        executionFailed,
        skillNotFound,
        invalidManifest,
    };

    static SkillRunnerError missingInput(const QString& name) { return {Kind::missingInput, name}; }
    static SkillRunnerError invalidInputType(const QString& name, const QString& expectedType)
    {
        return {Kind::invalidInputType, name, expectedType};
    }
    static SkillRunnerError templateRenderFailed(const QString& text) { return {Kind::templateRenderFailed, text}; }
    static SkillRunnerError permissionDenied(SkillPermission permission)
    {
        // The permission is kept as its raw value, so that text, not a translated name, appears in
        // the message.
        return {Kind::permissionDenied, rawValue(permission)};
    }
    static SkillRunnerError executionFailed(const QString& text) { return {Kind::executionFailed, text}; }
    static SkillRunnerError skillNotFound() { return {Kind::skillNotFound}; }
    static SkillRunnerError invalidManifest() { return {Kind::invalidManifest}; }

    Kind kind() const { return m_kind; }
    QString description() const;

    bool operator==(const SkillRunnerError&) const = default;

private:
    // Must stay implicit, because the factories return braced lists. Texts a kind does not use
    // stay empty, so two skillNotFound() values compare equal.
    SkillRunnerError(Kind kind, QString first = {}, QString second = {})
        : m_kind(kind)
        , m_first(std::move(first))
        , m_second(std::move(second))
    {
    }

    Kind m_kind;
    QString m_first;
    QString m_second;
};
