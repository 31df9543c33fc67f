#pragma once

#include <QJsonValue>

#include "foundation/jsonreader.h"
#include "foundation/orderedjson.h"

// Page margins (points) and the line height factor of a theme.
struct TemplateSpacing {
    double topMargin = 0;
    double bottomMargin = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double lineHeight = 0;

    bool operator==(const TemplateSpacing& other) const = default;

    OrderedJson toJson() const;
    static JsonResult<TemplateSpacing> fromJson(const QJsonValue& value);
};
