#include <QTest>

#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "testregistry.h"
#include "vault/bytesearch.h"

namespace tst_bytesearch {

// ByteSearch finds the same first match as the standard library's string search, at every
// place a match can sit relative to the 16- and 32-byte steps it takes, for needles of
// every length, for bytes above 0x7F, and from any starting position.
namespace {

// The reference: std::string_view::find, which shares nothing with ByteSearch.
qsizetype expectedAt(const QByteArray& haystack, const QByteArray& needle, qsizetype from)
{
    if (from < 0)
        from = 0;
    const std::string_view text(haystack.constData(), size_t(haystack.size()));
    const size_t at = text.find(std::string_view(needle.constData(), size_t(needle.size())), size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

// A text of size bytes from the first letters of alphabet, the same for the same seed.
QByteArray textOf(qsizetype size, const QByteArray& alphabet, quint32 seed)
{
    QByteArray text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = alphabet[qsizetype((seed >> 16) % quint32(alphabet.size()))];
    }
    return text;
}

} // namespace

class TestByteSearch : public QObject {
    Q_OBJECT

private slots:
    void firstMatchAsTheStandardSearchFindsIt_data()
    {
        QTest::addColumn<QByteArray>("haystack");
        QTest::addColumn<QByteArray>("needle");
        QTest::addColumn<qsizetype>("from");
        const QByteArray filler = textOf(200, "abcdefgh ", 3);
        QTest::newRow("empty needle") << filler << QByteArray() << qsizetype(5);
        QTest::newRow("empty needle at the end") << filler << QByteArray() << filler.size();
        QTest::newRow("empty needle past the end") << filler << QByteArray() << filler.size() + 1;
        QTest::newRow("empty haystack") << QByteArray() << QByteArray("ab") << qsizetype(0);
        QTest::newRow("needle longer than the haystack") << QByteArray("abc") << QByteArray("abcd") << qsizetype(0);
        QTest::newRow("whole haystack") << QByteArray("lantern") << QByteArray("lantern") << qsizetype(0);
        QTest::newRow("from past the only match") << QByteArray("xx lantern") << QByteArray("lantern") << qsizetype(4);
        QTest::newRow("negative from") << QByteArray("lantern") << QByteArray("ant") << qsizetype(-3);
        QTest::newRow("one byte") << filler + 'z' + filler << QByteArray("z") << qsizetype(0);
        QTest::newRow("two bytes") << filler + "zq" + filler << QByteArray("zq") << qsizetype(0);
        // The first and last bytes in place many times with other bytes between.
        QTest::newRow("ends without the middle")
            << QByteArray("l____nl_____n").repeated(20) + "lantern" << QByteArray("lantern") << qsizetype(0);
        QTest::newRow("repeated bytes") << QByteArray(100, 'a') + 'b' << QByteArray("aaab") << qsizetype(0);
        QTest::newRow("overlapping matches") << QByteArray("abababababab") << QByteArray("abab") << qsizetype(3);
        const QByteArray accented = "\xc3\xbc" // "übersicht" and a thumbs-up
                                    "bersicht \xf0\x9f\x91\x8d";
        QTest::newRow("bytes above 0x7f")
            << filler + accented + filler << QByteArray("\xf0\x9f\x91\x8d") << qsizetype(0);
        QTest::newRow("0xff and 0x80") << QByteArray(70, '\x80') + "\xff\x80\xff" << QByteArray("\xff\x80\xff")
                                       << qsizetype(0);
        QTest::newRow("a needle of 300 bytes")
            << filler + textOf(300, "xyz", 9) + filler << textOf(300, "xyz", 9) << qsizetype(0);
        // A match that starts in one step and ends in the next, or lies in the last
        // bytes that no whole step covers.
        for (const qsizetype at : {0, 1, 14, 15, 16, 17, 30, 31, 32, 33, 63, 64, 65, 95, 96, 190, 193}) {
            for (const char* needle : {"ab", "lantern", "garden plan 12", "0123456789abcdefghijklmnopqrstuvwxyz-"}) {
                QByteArray text = QByteArray(200, '.');
                const QByteArray n(needle);
                text.replace(at, qMin(n.size(), text.size() - at), n.left(text.size() - at));
                QTest::addRow("%s at %lld", needle, qlonglong(at)) << text << n << qsizetype(0);
            }
        }
    }

    void firstMatchAsTheStandardSearchFindsIt()
    {
        QFETCH(QByteArray, haystack);
        QFETCH(QByteArray, needle);
        QFETCH(qsizetype, from);
        QCOMPARE(ByteSearch::indexOf(haystack, needle, from), expectedAt(haystack, needle, from));
    }

    // A text that ends where readable memory ends: no search reads a byte past the
    // text's end, whatever the needle's length and wherever the search starts.
    void readsNothingPastTheEnd()
    {
        const auto page = size_t(::sysconf(_SC_PAGESIZE));
        void* const mapped = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(mapped != MAP_FAILED);
        char* const memory = static_cast<char*>(mapped);
        QCOMPARE(::mprotect(memory + page, page, PROT_NONE), 0);
        for (size_t i = 0; i < page; ++i)
            memory[i] = "lantern garden "[i % 15];
        for (const qsizetype size : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200, 4096}) {
            if (size_t(size) > page)
                continue;
            const QByteArrayView text(memory + page - size_t(size), size);
            for (const char* needle : {"q", "qz", "lantern!", "n garden l", "garden", "den ", "n"}) {
                for (const qsizetype from : {qsizetype(0), size / 2, size - 1}) {
                    const QByteArray copy = text.toByteArray();
                    QCOMPARE(ByteSearch::indexOf(text, needle, from), expectedAt(copy, needle, from));
                }
            }
        }
        ::munmap(mapped, 2 * page);
    }

    // Texts over small alphabets, so that first and last bytes are in place often and
    // matches are many, and needles cut from them or made up, of every length up to 70,
    // searched from every kind of position: the same answer as the reference each time.
    void randomTextsAndNeedles_data()
    {
        QTest::addColumn<QByteArray>("alphabet");
        QTest::newRow("two letters") << QByteArray("ab");
        QTest::newRow("five letters and a blank") << QByteArray("abcde ");
        QTest::newRow("bytes of UTF-8") << QByteArray("\xc3\xa9\xbc\x80\xff a");
    }

    void randomTextsAndNeedles()
    {
        QFETCH(QByteArray, alphabet);
        quint32 state = 17;
        const auto next = [&state](quint32 below) {
            state = state * 1103515245u + 12345u;
            return qsizetype((state >> 8) % below);
        };
        int found = 0;
        for (int round = 0; round < 4000; ++round) {
            const QByteArray haystack = textOf(next(300), alphabet, quint32(round));
            const qsizetype from = next(quint32(haystack.size() + 2)) - 1;
            const qsizetype length = 1 + next(70);
            // Two needles in three cut from the text at or after from, the others made up.
            const qsizetype start = qMax<qsizetype>(0, from);
            QByteArray needle;
            if (round % 3 != 0 && haystack.size() - start >= length)
                needle = haystack.mid(start + next(quint32(haystack.size() - start - length + 1)), length);
            else
                needle = textOf(length, alphabet, quint32(round) * 7 + 1);
            const qsizetype expected = expectedAt(haystack, needle, from);
            found += expected >= 0 ? 1 : 0;
            const qsizetype actual = ByteSearch::indexOf(haystack, needle, from);
            if (actual != expected)
                QFAIL(qPrintable(
                    u"round %1: needle of %2 bytes from %3 in %4 bytes found at %5, expected %6"_qs.arg(round)
                        .arg(needle.size())
                        .arg(from)
                        .arg(haystack.size())
                        .arg(actual)
                        .arg(expected)));
        }
        // Both answers were asked for often.
        QVERIFY2(found > 1000 && found < 3900, qPrintable(QString::number(found)));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestByteSearch)
} // namespace tst_bytesearch
#include "tst_bytesearch.moc"
