/*
 * Checks how SafePath turns paths into places below a root folder, and which ones it refuses. One
 * folder tree with links that stay inside, lead out or dangle is built once and shared by the
 * tests. The path tests separate two kinds of refusal: EINVAL for a path that is wrong as text,
 * and EPERM for one that is well formed but ends up outside the root or at the root itself. The
 * checks on names and on strict containment work on plain strings and need nothing from the tree.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/safepath.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <cerrno>
#include <unistd.h>

namespace tst_safepath {

namespace {

// The target is stored as given. A relative one is therefore read from the folder that holds the
// link, not from the working directory.
bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Fails on a short write as well as on a file that can't be opened; missing parent folders are not
// created.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The _data functions fill the table for the test of the same name, and in most tables an int
// column holds the expected errno, with 0 for success.
class TestSafePath : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the tree is there for all tests. The test bodies add
    // nothing to it and change nothing in it; one that did would affect those that run after it.
    QTemporaryDir m_tmp;
    QString m_vault; // the root under test
    QString m_outside; // a folder beside it
    QString m_vault2; // a sibling whose name extends the root's

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        QVERIFY(m_tmp.isValid());
        const QDir base(m_tmp.path());
        // mkpath makes the missing parents too, so this creates vault and inside in one step.
        QVERIFY(base.mkpath(QStringLiteral("vault/inside")));
        QVERIFY(base.mkpath(QStringLiteral("outside")));
        QVERIFY(base.mkpath(QStringLiteral("vault2")));
        m_vault = base.filePath(QStringLiteral("vault"));
        m_outside = base.filePath(QStringLiteral("outside"));
        m_vault2 = base.filePath(QStringLiteral("vault2"));
        QVERIFY(writeFile(m_vault + u"/inside/note.md"_qs, "note"));
        QVERIFY(writeFile(m_outside + u"/secret.txt"_qs, "secret"));
        QVERIFY(writeFile(m_vault2 + u"/x"_qs, "x"));
        // A folder link that leaves the vault, one that stays inside, one into the
        // sibling whose name shares the root's prefix, and a dangling one.
        QVERIFY(makeLink(m_outside, m_vault + u"/out"_qs));
        // Read from inside vault, this points to vault/inside.
        QVERIFY(makeLink(QStringLiteral("inside"), m_vault + u"/in"_qs));
        // Leads up from vault to the sibling vault2. Its real path starts with the same letters as
        // the root's, so a bare prefix comparison would take it for inside.
        QVERIFY(makeLink(QStringLiteral("../vault2"), m_vault + u"/sneaky"_qs));
        // A link to a file rather than a folder, so the last part of the path is what leads out.
        QVERIFY(makeLink(m_outside + u"/secret.txt"_qs, m_vault + u"/secret.md"_qs));
        QVERIFY(makeLink(QStringLiteral("/nonexistent/quillmere/x"), m_vault + u"/dangling"_qs));
        // A second way to the root itself, for the tests where the root or the path is given
        // through a link.
        QVERIFY(makeLink(m_vault, base.filePath(QStringLiteral("vaultlink"))));
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("plain");

        QTest::newRow("plain") << u"a/b.md"_qs << true << u"a/b.md"_qs;
        QTest::newRow("dots and double slashes") << u"a/./b//c"_qs << true << u"a/b/c"_qs;
        QTest::newRow("leading dot") << u"./a"_qs << true << u"a"_qs;
        QTest::newRow("trailing slash") << u"a/b/"_qs << true << u"a/b"_qs;
        // A null and an empty QString compare equal, so these rows do not tell the two apart.
        QTest::newRow("empty names the root") << QString() << true << QString();
        QTest::newRow("dot names the root") << u"."_qs << true << QString();
        // Only a part that is exactly ".." means the parent; "..." and "..a" are ordinary names.
        QTest::newRow("three dots are a name") << u"a/..."_qs << true << u"a/..."_qs;
        QTest::newRow("dots inside a name") << u"..a/b.."_qs << true << u"..a/b.."_qs;
        QTest::newRow("parent") << u"../x"_qs << false << QString();
        QTest::newRow("parent in the middle") << u"a/../../b"_qs << false << QString();
        // Refused although it would end at b inside the root. If a were a link, going up from its
        // target would lead somewhere else, so the text alone can't decide it.
        QTest::newRow("parent that stays inside") << u"a/../b"_qs << false << QString();
        QTest::newRow("trailing parent") << u"a/.."_qs << false << QString();
        QTest::newRow("absolute") << u"/etc/passwd"_qs << false << QString();
        // QStringLiteral takes its length from the literal and keeps the NUL, and left(3) keeps
        // all three characters: a, NUL, b.
        QTest::newRow("NUL") << QStringLiteral("a\0b").left(3) << false << QString();
    }

    void normalise()
    {
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        QFETCH(QString, plain);
        const auto result = SafePath::normalise(input);
        // Compared before the value or the error is read, since only one of the two is there.
        QCOMPARE(result.has_value(), accepted);
        if (accepted)
            QCOMPARE(*result, plain);
        else
            QCOMPARE(result.error().code, EINVAL);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error"); // 0: accepted

        QTest::newRow("existing note") << u"inside/note.md"_qs << 0;
        QTest::newRow("new note in a folder") << u"inside/new.md"_qs << 0;
        // Neither new nor deeper exists. Missing parts are accepted, so a caller can resolve a
        // path before it creates the folders.
        QTest::newRow("new note in new folders") << u"new/deeper/x.md"_qs << 0;
        QTest::newRow("through a link that stays inside") << u"in/note.md"_qs << 0;
        QTest::newRow("messy but plain") << u"inside/./note.md"_qs << 0;
        // Both this and the dot name the root, which normalise accepts but resolve refuses.
        QTest::newRow("empty") << QString() << EINVAL;
        QTest::newRow("dot") << u"."_qs << EINVAL;
        QTest::newRow("parent") << u"../x"_qs << EINVAL;
        QTest::newRow("parent in the middle") << u"a/../../b"_qs << EINVAL;
        QTest::newRow("absolute") << u"/etc/passwd"_qs << EINVAL;
        QTest::newRow("NUL") << QStringLiteral("a\0b").left(3) << EINVAL;
        // From here on the text is fine and only following the links shows that the path is not
        // allowed.
        QTest::newRow("linked folder outside") << u"out"_qs << EPERM;
        QTest::newRow("file in a linked folder outside") << u"out/secret.txt"_qs << EPERM;
        // The file does not exist yet, so the refusal has to come from the linked folder above it.
        QTest::newRow("new file in a linked folder outside") << u"out/new.md"_qs << EPERM;
        QTest::newRow("linked file outside") << u"secret.md"_qs << EPERM;
        QTest::newRow("link into a sibling with the same prefix") << u"sneaky/x"_qs << EPERM;
        // The link's target does not exist, so there is no real place to compare with the root. It
        // gets its own code and does not pass as a new name.
        QTest::newRow("dangling link") << u"dangling"_qs << ELOOP;
    }

    void resolve()
    {
        QFETCH(QString, relative);
        QFETCH(int, error);
        const auto result = SafePath::resolve(m_vault, relative);
        if (error == 0) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
            // The result is the root plus the cleaned text, with links left as they are:
            // "in/note.md" gives vault/in/note.md and not vault/inside/note.md. All the rows with
            // error 0 pass normalise, which reading its value here requires.
            QCOMPARE(*result, m_vault + u'/' + *SafePath::normalise(relative));
        } else {
            QVERIFY(!result.has_value());
            QCOMPARE(result.error().code, error);
        }
    }

    void resolveKeepsTheRootAsGiven()
    {
        // A root that is itself a link is the user's choice and is followed; the
        // result stays below the root as given.
        const QString linkedRoot = QDir(m_tmp.path()).filePath(QStringLiteral("vaultlink"));
        // The slash added to the root must not show up twice in the result.
        const auto result = SafePath::resolve(linkedRoot + u'/', u"inside/note.md");
        QVERIFY(result.has_value());
        QCOMPARE(*result, linkedRoot + u"/inside/note.md"_qs);
        // Following the root link does not loosen the check: a link that leads out from below it
        // is still refused.
        QCOMPARE(SafePath::resolve(linkedRoot, u"out/secret.txt").error().code, EPERM);
    }

    // Parts below the root may be missing, but the root itself must exist.
    void resolveWithAMissingRootFails()
    {
        const auto result = SafePath::resolve(m_tmp.path() + u"/missing"_qs, u"a.md");
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().code, ENOENT);
    }

    void openFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");

        // Unlike resolve, an empty path is accepted and opens the root itself.
        QTest::newRow("the root") << QString() << 0;
        QTest::newRow("a folder") << u"inside"_qs << 0;
        QTest::newRow("a link that stays inside") << u"in"_qs << 0;
        QTest::newRow("a link out") << u"out"_qs << EPERM;
        QTest::newRow("a link into the prefix sibling") << u"sneaky"_qs << EPERM;
        QTest::newRow("parent") << u"../outside"_qs << EINVAL;
        QTest::newRow("a file") << u"inside/note.md"_qs << ENOTDIR;
        // An existing folder is needed here, while resolve lets a path through that does not exist
        // yet.
        QTest::newRow("missing") << u"missing"_qs << ENOENT;
    }

    void openFolder()
    {
        QFETCH(QString, relative);
        QFETCH(int, error);
        const auto result = SafePath::openFolder(m_vault, relative);
        if (error == 0) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
            // The value is an open descriptor that belongs to the caller, so the test closes it.
            QVERIFY(*result >= 0);
            ::close(*result);
        } else {
            QVERIFY(!result.has_value());
            QCOMPARE(result.error().code, error);
        }
    }

    // Links in the folders above are followed, but the last part is kept by name. That way a link
    // is treated as an entry of its own and not as what it points to.
    void canonicalEntry_data()
    {
        QTest::addColumn<QString>("path"); // below the temporary folder
        QTest::addColumn<QString>("entry"); // below the canonical temporary folder
        QTest::newRow("note") << u"vault/inside/note.md"_qs << u"vault/inside/note.md"_qs;
        QTest::newRow("through a link to the root") << u"vaultlink/inside/note.md"_qs << u"vault/inside/note.md"_qs;
        QTest::newRow("through a link inside") << u"vault/in/note.md"_qs << u"vault/inside/note.md"_qs;
        // The link leads to outside/secret.txt, yet the result is the link's own place in the
        // vault.
        QTest::newRow("a link names itself") << u"vault/secret.md"_qs << u"vault/secret.md"_qs;
        QTest::newRow("a link to the root names itself") << u"vaultlink"_qs << u"vaultlink"_qs;
        // The existing part is made canonical and the missing rest is appended: vaultlink/inside
        // becomes vault/inside, then new/x.md follows.
        QTest::newRow("not yet existing, through a link")
            << u"vaultlink/inside/new/x.md"_qs << u"vault/inside/new/x.md"_qs;
        QTest::newRow("dot segments") << u"vault/./inside/../inside/note.md"_qs << u"vault/inside/note.md"_qs;
        // A last part of ".." is not a name that could be kept, so it is resolved: up from
        // vault/inside to vault.
        QTest::newRow("ending in ..") << u"vaultlink/inside/.."_qs << u"vault"_qs;
        QTest::newRow("trailing slash") << u"vault/inside/"_qs << u"vault/inside"_qs;
    }
    void canonicalEntry()
    {
        QFETCH(QString, path);
        QFETCH(QString, entry);
        const auto result = SafePath::canonicalEntry(m_tmp.path() + u'/' + path);
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
        // The temporary folder may itself lie behind a link, so the expected path starts from its
        // canonical form.
        QCOMPARE(*result, QFileInfo(m_tmp.path()).canonicalFilePath() + u'/' + entry);
        // The row's path without the folder in front is relative, and such input is refused.
        QCOMPARE(SafePath::canonicalEntry(path).error().code, EINVAL);
    }

    void relativePath_data()
    {
        QTest::addColumn<QString>("path"); // below the temporary folder
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");

        QTest::newRow("note") << u"vault/inside/note.md"_qs << u"inside/note.md"_qs << 0;
        QTest::newRow("not yet existing") << u"vault/inside/new.md"_qs << u"inside/new.md"_qs << 0;
        // The link is resolved, so the result says inside and not in: two ways to one note give
        // the same relative path.
        QTest::newRow("through an inside link") << u"vault/in/note.md"_qs << u"inside/note.md"_qs << 0;
        // The root is not below itself and has no relative path, so it is refused like a path
        // outside.
        QTest::newRow("the root itself") << u"vault"_qs << QString() << EPERM;
        QTest::newRow("the root with a slash") << u"vault/"_qs << QString() << EPERM;
        QTest::newRow("sibling sharing the prefix") << u"vault2/x"_qs << QString() << EPERM;
        QTest::newRow("link out") << u"vault/out/secret.txt"_qs << QString() << EPERM;
        // Here ".." is followed and the path judged by where it ends, hence EPERM and not the
        // EINVAL that normalise gives.
        QTest::newRow("up and out") << u"vault/../outside/secret.txt"_qs << QString() << EPERM;
    }

    void relativePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, relative);
        QFETCH(int, error);
        // The row's path is made absolute first; the root is passed without its links being
        // touched.
        const auto result = SafePath::relativePath(m_vault, m_tmp.path() + u'/' + path);
        if (error == 0) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
            QCOMPARE(*result, relative);
        } else {
            QVERIFY(!result.has_value());
            QCOMPARE(result.error().code, error);
        }
    }

    void relativePathRefusesRelativeInput()
    {
        // A relative path would depend on the working directory, so it is refused even though the
        // same text names a note below the root.
        QCOMPARE(SafePath::relativePath(m_vault, u"inside/note.md"_qs).error().code, EINVAL);
    }

    void isStrictlyInside_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");

        QTest::newRow("child") << u"/vault"_qs << u"/vault/x"_qs << true;
        QTest::newRow("deeper") << u"/vault"_qs << u"/vault/a/b"_qs << true;
        QTest::newRow("root with a slash") << u"/vault/"_qs << u"/vault/x"_qs << true;
        // "/vault2/x" begins with "/vault", but the next character is "2" and not a slash, so it
        // is no child.
        QTest::newRow("sibling sharing the prefix") << u"/vault"_qs << u"/vault2/x"_qs << false;
        QTest::newRow("sibling itself") << u"/vault"_qs << u"/vault2"_qs << false;
        QTest::newRow("the root") << u"/vault"_qs << u"/vault"_qs << false;
        // A slash at the end adds no name, so this is still the root itself.
        QTest::newRow("the root with a slash") << u"/vault"_qs << u"/vault/"_qs << false;
        QTest::newRow("parent") << u"/vault"_qs << u"/"_qs << false;
        // This root already ends in its slash. Adding another would look for "//" and miss "/x".
        QTest::newRow("below the file-system root") << u"/"_qs << u"/x"_qs << true;
        QTest::newRow("the file-system root") << u"/"_qs << u"/"_qs << false;
        // An empty root contains nothing; taken as a prefix it would match any path.
        QTest::newRow("empty root") << QString() << u"/x"_qs << false;
    }

    void isStrictlyInside()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(SafePath::isStrictlyInside(root, path), inside);
    }

    // A valid name is a single path part: not empty, neither "." nor "..", and without a slash or
    // a NUL. Names that merely start with a dot are fine.
    void isValidName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");

        QTest::newRow("note") << u"Plan.md"_qs << true;
        QTest::newRow("hidden") << u".draft"_qs << true;
        QTest::newRow("three dots") << u"..."_qs << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << u"."_qs << false;
        QTest::newRow("dot dot") << u".."_qs << false;
        QTest::newRow("slash") << u"a/b"_qs << false;
        QTest::newRow("NUL") << QStringLiteral("a\0b").left(3) << false;
    }

    void isValidName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(SafePath::isValidName(name), valid);
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestSafePath)
} // namespace tst_safepath
#include "tst_safepath.moc"
