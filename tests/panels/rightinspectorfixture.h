/*
 * Supplies a base class for tests of the right inspector, with static helpers that build a
 * document from a text and a set of panel inputs with fixed colours. A test class derives from it,
 * passes the two results to the panel or section under test, and runs the shared set-up before its
 * first test. The functions are inline because they are defined in a header that several test
 * files may include.
 */
#pragma once

// What the right inspector's tests share: a document of a given text, and the inputs of a
// panel built for it.

#include <QTest>

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>

#include "documents/aiagentbriefingtoolsworkflow.h"
#include "documents/bmcblockstatusworkflow.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "panels/aiskillsection.h"
#include "panels/clickablerow.h"
#include "panels/elidinglabel.h"
#include "panels/inspectoritemrow.h"
#include "panels/inspectorrowlimit.h"
#include "panels/inspectorstyle.h"
#include "panels/markersection.h"
#include "panels/metablocksection.h"
#include "panels/metadatasection.h"
#include "panels/miniaturebox.h"
#include "panels/platformworkspacesection.h"
#include "panels/rightinspectorpanel.h"
#include "panels/statbadge.h"
#include "panels/templatesidebarview.h"
#include "panels/thumbnailcanvas.h"
#include "panels/thumbnailsection.h"
#include "panels/workflowsection.h"
#include "panels/workspaceinspectorview.h"
#include "panels/wrappedlabel.h"
#include "settings/applanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "visualorder.h"


namespace rightinspectorfixture {

// Has no Q_OBJECT, so its initTestCase() is a plain method that Qt Test does not find by itself: a
// derived class must make it reachable through a slot of its own.
class RightInspectorTest : public QObject {
protected:
    static std::shared_ptr<MarkdownDocument> document(const QString& content,
                                                      const std::optional<QString>& templateID = std::nullopt);
    static InspectorPanelInputs inputs();

    void initTestCase();
};

inline std::shared_ptr<MarkdownDocument> RightInspectorTest::document(const QString& content,
                                                                      const std::optional<QString>& templateID)
{
    // Without a template ID the document gets no binding at all. An ID that is present but empty
    // still creates one, because the test is for presence and not for text.
    std::optional<DocumentTemplateMetadata> binding;
    if (templateID) {
        binding = DocumentTemplateMetadata{};
        binding->templateID = templateID;
    }
    return std::make_shared<MarkdownDocument>(u"Note"_qs, content, Timestamp::now(), std::nullopt, binding);
}

inline InspectorPanelInputs RightInspectorTest::inputs()
{
    // Sets four colours to fixed values, so results do not depend on the desktop's theme. The
    // other inputs keep their defaults.
    InspectorPanelInputs in;
    in.colors.background = u"#FFFFFF"_qs;
    in.colors.text = u"#202020"_qs;
    in.colors.accent = u"#0066CC"_qs;
    in.colors.codeBackground = u"#F0F0F0"_qs;
    return in;
}

inline void RightInspectorTest::initTestCase()
{
    TestEnvironment::isolate();
}

} // namespace rightinspectorfixture
