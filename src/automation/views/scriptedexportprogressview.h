#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "automation/scriptedexports.h"

class QProgressDialog;
class QWidget;

// The progress window of the exports that scripts and actions start: one small window
// per run, shown once the run has taken half a second, with the run's progress and a
// Cancel button that stops it. It closes when the run has given its answer.
class ScriptedExportProgressView : public QObject {
    Q_OBJECT
public:
    explicit ScriptedExportProgressView(ScriptedExports& exports, QObject* parent = nullptr);

    // The window of a run under way; null when it has none (tests).
    QProgressDialog* dialogFor(const ScriptedExportRun* run) const;

private:
    void show(const ScriptedExportRunPtr& run);
    void close(const ScriptedExportRunPtr& run);

    QHash<const ScriptedExportRun*, QPointer<QProgressDialog>> m_dialogs;
};
