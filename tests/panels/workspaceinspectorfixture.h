#pragma once

// What the tests of a vault note's properties and backlinks share: the note's text as the
// view edits it, and a view whose requests the test hears.

#include <QTest>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "documents/frontmatter.h"
#include "panels/backlinklist.h"
#include "panels/clickablerow.h"
#include "panels/workspaceinspectorview.h"
#include "panels/wrappedlabel.h"
#include "settings/l10n.h"
#include "testenvironment.h"

namespace workspaceinspectorfixture {

// The owner's part in small: a note's text that takes each property the view sends, one
// undo step per change, and hands the properties back as parsed from the text.
struct NoteText {
    WorkspaceInspectorView& view;
    QString text;
    QStringList undoSteps;

    void show() { view.setProperties(Frontmatter::parsedProperties(text)); }
    void connect()
    {
        view.onUpdateProperty = [this](const DocumentProperty& property) {
            if (const auto written = Frontmatter::settingProperty(text, property); written && *written != text) {
                undoSteps << text;
                text = *written;
            }
            show();
        };
        show();
    }
    // The toolbar's Undo, as often as there were changes since the start.
    void undoAll()
    {
        if (!undoSteps.isEmpty())
            text = undoSteps.first();
        undoSteps.clear();
        show();
    }
};

class WorkspaceInspectorTest : public QObject {
protected:
    QList<DocumentProperty> m_updates;
    QStringList m_removals;
    void listen(WorkspaceInspectorView& view);

    void initTestCase();
};

inline void WorkspaceInspectorTest::listen(WorkspaceInspectorView& view)
{
    m_updates.clear();
    m_removals.clear();
    view.onUpdateProperty = [this](const DocumentProperty& property) { m_updates << property; };
    view.onRemoveProperty = [this](const QString& key) { m_removals << key; };
}

inline void WorkspaceInspectorTest::initTestCase()
{
    TestEnvironment::isolate();
}

} // namespace workspaceinspectorfixture
