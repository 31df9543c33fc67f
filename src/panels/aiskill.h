#pragma once

#include <QString>
#include <optional>

// The AI skill of the web platform offered for a template: its title (the key of its
// text in the localisation tables) and the slug the platform runs it by.
struct AISkill {
    QString title;
    QString slug;

    bool operator==(const AISkill&) const = default;

    // The skill of a template id from the fixed table; an id that is not in it and
    // ends in "-de" (a German edition) is looked up without those three characters.
    // Nothing when neither is in the table.
    static std::optional<AISkill> forTemplate(const QString& templateID);
};
