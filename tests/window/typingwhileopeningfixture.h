#pragma once

// What the tests of typing into a note that is still opening share: a folder of the
// test's own, and a short note and a long one written into it.

#include <QTest>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWindow>
#include "automation/actionrunner.h"
#include "automation/scriptingbridge.h"
#include "automation/scriptingwindowaccess.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"
#include "foundation/commandbus.h"
#include "foundation/futures.h"
#include "testenvironment.h"
#include "panels/rightinspectorpanel.h"
#include "panels/workspaceinspectorview.h"
#include "panels/workspacetabsview.h"
#include "panels/workspacetabview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "window/editorwindows.h"
#include "window/inspectorwiring.h"
#include "window/platformconnector.h"
#include "workspace/renamejournal.h"
#include "workspace/vaultfileoperations.h"
#include "openingwindow.h"
#include "windowfixture.h"

namespace typingwhileopeningfixture {

using namespace Qt::StringLiterals;

using namespace OpeningFixture;

class TypingWhileOpeningTest : public QObject {
protected:
    void initTestCase();
    void cleanupTestCase();

    // A short note and a long one, whose text comes into an editor in pieces, written
    // to the test's folder under names of their own.
    struct ShortAndLong {
        QString shortPath;
        QString longPath;
        QByteArray shortText;
        QByteArray longText;
    };
    ShortAndLong writeShortAndLong(const QString& shortName, const QString& longName);

    QTemporaryDir m_dir;
    int m_notes = 0;
};

inline void TypingWhileOpeningTest::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
    PlatformConnector::setConnect([] {});
}

inline void TypingWhileOpeningTest::cleanupTestCase()
{
    PlatformConnector::setConnect({});
}

inline TypingWhileOpeningTest::ShortAndLong TypingWhileOpeningTest::writeShortAndLong(const QString& shortName,
                                                                                      const QString& longName)
{
    ShortAndLong notes;
    notes.shortPath = m_dir.filePath(u"%1-%2.md"_s.arg(shortName).arg(++m_notes));
    notes.longPath = m_dir.filePath(u"%1-%2.md"_s.arg(longName).arg(++m_notes));
    notes.shortText = "# " + shortName.toUtf8() + "\n";
    notes.longText = "# " + longName.toUtf8() + "\n\n" + QByteArray("A line that comes in a piece.\n").repeated(3000);
    if (!write(notes.shortPath, notes.shortText) || !write(notes.longPath, notes.longText))
        return {};
    return notes;
}

} // namespace typingwhileopeningfixture
