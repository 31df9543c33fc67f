/*
 * Checks the offset at which a link's fragment lands in a text: at a heading with that name, or at
 * the block that carries an id after a caret. A row gives the text, the fragment and the rest of
 * the line expected from the returned offset, so the table needs no counted positions. A fragment
 * that matches nothing leads to the top of the text, and lines in front matter or code blocks are
 * not matched.
 */
#include <QRegularExpression>
#include <QTest>

#include "documents/linkfragment.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_linkfragment {

// Where a link to a heading or a block puts the caret.
class TestLinkFragment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void locate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("expectedLine"); // the text from the caret to the end of its line

        const QString note = u"# Title\n\nIntro\n\n## Set-up *on* Linux\ntext\n### Next __steps__ ##\n"
                             u"A paragraph line ^para-1\n\n- item one\n- item two\n\n^list\n"_qs;
        // Rows up to the empty fragment share the note above, so they differ only in how the
        // fragment is written.
        QTest::newRow("heading") << note << u"Title"_qs << u"# Title"_qs;
        QTest::newRow("other letter case, emphasis ignored")
            << note << u"set-up ON linux"_qs << u"## Set-up *on* Linux"_qs;
        QTest::newRow("emphasis in the link too") << note << u"Set-up *on* Linux"_qs << u"## Set-up *on* Linux"_qs;
        QTest::newRow("closing hashes") << note << u"next steps"_qs << u"### Next __steps__ ##"_qs;
        QTest::newRow("blanks around and inside") << note << u"  Next   steps "_qs << u"### Next __steps__ ##"_qs;
        QTest::newRow("block at the end of a line") << note << u"^para-1"_qs << u"A paragraph line ^para-1"_qs;
        // An id alone on its line stands for the block before the blank line. The caret goes to
        // the first line of that block, "- item one", not to its last.
        QTest::newRow("block id on a line of its own names the block above") << note << u"^list"_qs << u"- item one"_qs;
        QTest::newRow("no such heading: the top") << note << u"Missing"_qs << u"# Title"_qs;
        QTest::newRow("no such block: the top") << note << u"^nothing"_qs << u"# Title"_qs;
        QTest::newRow("empty fragment: the top") << note << QString() << u"# Title"_qs;

        QTest::newRow("the first of equal headings")
            << u"intro\n## Notes\none\n## Notes\ntwo\n"_qs << u"notes"_qs << u"## Notes"_qs;
        QTest::newRow("a hash without a blank is no heading")
            << u"#Notes\n# Notes\n"_qs << u"Notes"_qs << u"# Notes"_qs;
        // A heading has at most six hashes. Deep is therefore not found, and the caret goes to the
        // first line.
        QTest::newRow("seven hashes are no heading") << u"x\n####### Deep\n"_qs << u"Deep"_qs << u"x"_qs;
        QTest::newRow("front matter comments are no headings")
            << u"---\n# Setup\ntitle: x\n---\n# Setup\n"_qs << u"Setup"_qs << u"# Setup"_qs;
        // The two lines differ in their number of hashes, which shows that the one outside the
        // code block was chosen.
        QTest::newRow("code blocks hold no headings")
            << u"top\n```sh\n# Install\n```\n## Install\n"_qs << u"install"_qs << u"## Install"_qs;
        QTest::newRow("code blocks hold no blocks")
            << u"top\n~~~\nfoo ^id\n~~~\nbar ^id\n"_qs << u"^id"_qs << u"bar ^id"_qs;
        QTest::newRow("a caret inside a word is no block id") << u"top\nx^id\n"_qs << u"^id"_qs << u"top"_qs;
        // The block comes first in the text, yet the heading wins: headings are matched before
        // block ids.
        QTest::newRow("a heading before a block of the same name")
            << u"a ^Part\n# ^Part\n"_qs << u"^Part"_qs << u"# ^Part"_qs;
        QTest::newRow("front matter after a byte order mark")
            << u"\uFEFF---\r\n# Setup\r\n---\r\n## Setup\r\n"_qs << u"Setup"_qs << u"## Setup"_qs;
        QTest::newRow("CR LF and a byte order mark")
            << u"\uFEFFintro\r\n\r\n## \u00dcbersicht\r\nx"_qs << u"\u00fcbersicht"_qs << u"## \u00dcbersicht"_qs;
        QTest::newRow("a heading on the first line after a byte order mark")
            << u"\uFEFF# Setup\r\ntext\r\n## Setup\r\n"_qs << u"Setup"_qs << u"# Setup"_qs;
        QTest::newRow("a code block from the first line after a byte order mark")
            << u"\uFEFF```\n# Setup\n```\n## Setup\n"_qs << u"Setup"_qs << u"## Setup"_qs;
    }
    void locate()
    {
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        QFETCH(QString, expectedLine);
        const qsizetype at = LinkFragment::locate(text, fragment);
        // The offset is checked first because sliced() requires it to lie within the text.
        QVERIFY(at >= 0 && at <= text.size());
        QStringView rest = QStringView(text).sliced(at);
        // At the top of a text with a byte order mark the offset may stand before the mark. It is
        // skipped so that the row can name the visible line.
        if (rest.startsWith(u'\uFEFF'))
            rest = rest.sliced(1);
        // On a last line without a break the search gives -1, and the whole rest is compared.
        const qsizetype end = rest.indexOf(QRegularExpression(u"[\r\n]"_qs));
        QCOMPARE(rest.first(end < 0 ? rest.size() : end).toString(), expectedLine);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestLinkFragment)
} // namespace tst_linkfragment
#include "tst_linkfragment.moc"
