/*
 * Supplies what tests of the search sheets need around a sheet: sample notes, a dialog that hosts
 * the sheet and counts dismissals, and search results that are available at once. A test usually
 * hosts a sheet, types into its query field and reads the rows or the counters of the host.
 * Everything here runs on the calling thread, so no worker has to be awaited for the ready
 * answers.
 */
#pragma once

// What the search sheets' tests share: notes to list, a sheet hosted in a shown window,
// typing into its field and ready answers of a search.

#include <QTest>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/isolatedtext.h"
#include "panels/commandpalettesheet.h"
#include "panels/globalsearchsheet.h"
#include "panels/indexsearchprovider.h"
#include "panels/quickswitcherfilter.h"
#include "panels/quickswitchersheet.h"
#include "panels/sheetrowdelegate.h"
#include "panels/sheetrowmodel.h"
#include "panels/vaultindexrequiredhint.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "vault/searchindex.h"
#include "visualorder.h"

namespace searchsheetsfixture {

inline VaultNoteRef note(const QString& title, const QString& path)
{
    // The relative path yields both the identifier and the absolute path: "ideas.md" becomes
    // "path:ideas.md" and "/vault/ideas.md". Notes with different paths therefore have different
    // identifiers, even under equal titles.
    return {u"path:"_qs + path, title, path, u"/vault/"_qs + path};
}

// The mix matters to matching: titles with umlauts and ß beside plain ASCII paths, a path two
// folders deep, and one note at the root of the vault.
const QList<VaultNoteRef> sampleNotes = {
    note(u"Project plan"_qs, u"Projects/plan.md"_qs),
    note(u"Shopping"_qs, u"Lists/shopping.md"_qs),
    note(u"Köln trip"_qs, u"Travel/koeln.md"_qs),
    note(u"Meeting notes"_qs, u"Work/2024/meeting.md"_qs),
    note(u"Ideas"_qs, u"ideas.md"_qs),
    note(u"Weiße Flächen"_qs, u"Design/white.md"_qs),
};

inline QStringList titles(const QList<VaultNoteRef>& notes)
{
    QStringList out;
    for (const VaultNoteRef& n : notes)
        out << n.title;
    return out;
}

// A sheet inside a dialog with an auto-default button of its own, as the window hosts it.
struct Hosted {
    // Owns the hosted view and the button through Qt's parent relation, so both are destroyed with
    // this struct and must not be deleted separately.
    QDialog dialog;
    QPushButton* frameButton = nullptr;
    int frameButtonClicks = 0;
    int dismissed = 0;

    // Meant for one view per Hosted, since it gives the dialog its layout. The callbacks capture
    // this, so the struct must stay where it is while the dialog lives.
    template <typename View>
    View* host(View* view)
    {
        auto* layout = new QVBoxLayout(&dialog);
        view->setParent(&dialog);
        layout->addWidget(view);
        frameButton = new QPushButton(u"Close"_qs, &dialog);
        layout->addWidget(frameButton);
        // Push buttons in a dialog are auto-default, so an Enter key that the sheet lets through
        // would click this one. The counter makes that visible.
        QObject::connect(frameButton, &QPushButton::clicked, [this] { ++frameButtonClicks; });
        view->setDismiss([this] {
            ++dismissed;
            dialog.accept();
        });
        dialog.show();
        dialog.activateWindow();
        // Focus is set after the dialog is shown and activated, so that key events sent by a test
        // reach the query field.
        view->queryField()->setFocus();
        return view;
    }
};

inline void typeInto(SearchSheetBase* sheet, const QString& text)
{
    // Replaces the whole text in one step. This emits textChanged but not textEdited, unlike real
    // typing.
    sheet->queryField()->setText(text);
}

inline QFuture<QList<SearchHit>> ready(const QList<SearchHit>& hits)
{
    // The promise is started, filled and finished before its future is handed out, so the caller
    // gets a future that is already finished. The result lives in state shared with the future and
    // survives the promise.
    QPromise<QList<SearchHit>> promise;
    promise.start();
    promise.addResult(hits);
    promise.finish();
    return promise.future();
}

class SearchSheetsTest : public QObject {
protected:
    void initTestCase();
};

inline void SearchSheetsTest::initTestCase()
{
    TestEnvironment::isolate();
    // Fixes the default locale, so that numbers and dates formatted with it do not vary with the
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace searchsheetsfixture
