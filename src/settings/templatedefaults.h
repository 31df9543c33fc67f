#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"
#include "foundation/rawvalue.h"

// The style of the AI hints in new templates. The raw value is also the label the
// preferences show, not localised.
enum class TemplateAIHintStyle { concise, guided, structured, creative };

QString rawValue(TemplateAIHintStyle style);
template <>
const QList<TemplateAIHintStyle>& allCases<TemplateAIHintStyle>();

// The user's authoring defaults for new templates; kept in the settings record.
struct TemplateDefaults {
    QString author;
    QString rightsNotice = QStringLiteral("All rights reserved.");
    QString license = QStringLiteral("Proprietary");
    QString language;
    QString unit = QStringLiteral("Writing & Media");
    QString category = QStringLiteral("Screenplay");
    QString recommendedTheme = QStringLiteral("coder");
    TemplateAIHintStyle aiHintStyle = TemplateAIHintStyle::guided;
    // Folder for templates installed from the catalogue; a leading "~" stays unexpanded.
    QString storageLocation = QStringLiteral("~/Documents/Quillmere/Templates");

    // The defaults, computed once per process: the author from the environment (USER)
    // or the user's full name, the language from the first preferred language.
    static const TemplateDefaults& defaultValues();

    // The default author: USER's value when the variable is set (even when empty),
    // else the full user name.
    static QString defaultAuthor(const std::optional<QString>& userVariable, const QString& fullUserName);
    // The full name of a password entry: its comment (GECOS) field up to the first
    // comma, else the login name.
    static QString fullNameFromPasswordEntry(const QString& gecos, const QString& loginName);
    // The full name of the user running the program, from the password database.
    static QString systemFullUserName();
    // The language of the first preferred language tag: the first non-empty piece
    // between "-" characters, else "en".
    static QString defaultLanguage(const QStringList& preferredLanguages);

    OrderedJson toJson() const;
    static JsonResult<TemplateDefaults> fromJson(const QJsonValue& value);

    bool operator==(const TemplateDefaults& other) const;
};
