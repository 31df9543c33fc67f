#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "automation/scriptedexports.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The progress window of the exports that scripts and actions start: one small window,
// shown once a run has taken half a second, that lists every run under way (each waits
// its turn on the exports' thread) with its progress and its own Stop Export button,
// which stops that run at once. A run leaves the list when it has given its answer; the
// window hides when the list is empty. The user closing the window stops every run it
// lists.
class ScriptedExportProgressView : public QObject {
    Q_OBJECT
public:
    explicit ScriptedExportProgressView(ScriptedExports& exports, QObject* parent = nullptr);
    ~ScriptedExportProgressView() override;

    // The window; null before the first run.
    QWidget* window() const { return m_window; }

private:
    struct Row {
        QPointer<QWidget> row;
        QLabel* label = nullptr;
        QProgressBar* bar = nullptr;
        QPushButton* stop = nullptr;
    };
    void add(const ScriptedExportRunPtr& run);
    void remove(const ScriptedExportRunPtr& run);
    void refresh();
    // Words the window's texts again in the interface language.
    void retranslate();
    void ensureWindow();

    ScriptedExports& m_exports;
    QPointer<QWidget> m_window;
    QVBoxLayout* m_rows = nullptr;
    QHash<const ScriptedExportRun*, Row> m_listed;
    QList<std::weak_ptr<ScriptedExportRun>> m_order;
};
