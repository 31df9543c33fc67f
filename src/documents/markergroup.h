#pragma once

#include <QList>
#include <QString>

#include "markerkind.h"
#include "workflowitem.h"

// The rows one marker of a template found in a document, as the inspector shows them.
struct MarkerGroup {
    MarkerKind kind;
    // The kind's display name: a localisation key such as "marker.scene".
    QString title;
    QList<WorkflowItem> items;
};
