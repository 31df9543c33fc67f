#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "platformfailure.h"
#include "skillrecords.h"

class TessaramindService;

// The platform's skills through the platform client: the published list, the download
// of one skill's manifest, and the run of a skill on the platform. Keeps no state. Main
// thread only; results arrive as finished futures on the main thread.
class SkillCatalog : public QObject {
    Q_OBJECT
public:
    explicit SkillCatalog(TessaramindService& service, QObject* parent = nullptr);

    // The skills of the program's client (TessaramindService::shared()).
    static SkillCatalog& shared();

    // GET "/skills" (1 retry): the skills in the platform's order. notAuthenticated,
    // with nothing sent, unless the connection is connected or in quota warning. 403
    // featureNotAvailable; other statuses but 200 serverError; a body that does not read
    // strictly is the reader's failure.
    QFuture<PlatformResult<QList<RemoteSkillListItem>>> fetchSkillList();
    // GET "/skills/<id>/manifest" (1 retry), under the same connection rule. 404
    // documentNotFound, 403 featureNotAvailable, other statuses but 200 serverError.
    QFuture<PlatformResult<SkillManifest>> downloadSkillManifest(const QString& skillID);
    // POST "/skills/<slug>/run" with {"context", "template_id", "marker_map"}, sent once
    // and never repeated (a run may cost the account tokens): the account key goes in
    // "X-License-Key" and no other client header is set; the reply's quota headers are
    // not read. Only in the connected state; otherwise, quota warning included,
    // unknown() with the text that the run needs a connection ("Nicht mit Tessaramind
    // verbunden." in German), nothing sent. 200 gives the reply's "markdown"; any other
    // status unknown() with the text naming it ("Skill-Endpunkt returned <status>" in
    // English), a reply that is not HTTP counting as 0. The texts are in the interface
    // language.
    QFuture<PlatformResult<QString>> runSkill(const QString& slug, const QMap<QString, QString>& context);

    // The run's body: the whole context, and its "template_id" and "marker_map" entries
    // (empty strings when absent). Compact JSON.
    static QByteArray runRequestBody(const QMap<QString, QString>& context);

private:
    bool online() const;

    TessaramindService& m_service;
};
