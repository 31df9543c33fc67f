#pragma once

#include <QFuture>
#include <QMap>
#include <QString>

#include "platform/platformfailure.h"

// Runs a skill of the web platform on a context and gives its output text. The window
// runs skills through this, so that tests can answer in place of the platform.
class SkillRunClient {
public:
    virtual ~SkillRunClient() = default;
    // Finishes on the main thread with the output or the failure.
    virtual QFuture<PlatformResult<QString>> runSkill(const QString& slug, const QMap<QString, QString>& context) = 0;
};

// The platform client's skill run (SkillCatalog::runSkill).
class PlatformSkillRunClient : public SkillRunClient {
public:
    QFuture<PlatformResult<QString>> runSkill(const QString& slug, const QMap<QString, QString>& context) override;
};
