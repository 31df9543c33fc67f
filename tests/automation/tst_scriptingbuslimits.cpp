#include "scriptingbusfixture.h"
#include "testregistry.h"

namespace tst_scriptingbuslimits {

using namespace scriptingbusfixture;

// What the bus carries: texts too long for a call or an answer are refused, the size of
// an answer is reckoned from its texts, and the interface goes on answering after calls
// past libdbus's read pause.
class TestScriptingBusLimits : public ScriptingBusTest {
    Q_OBJECT
private slots:
    void initTestCase() { ScriptingBusTest::initTestCase(); }
    void init() { ScriptingBusTest::init(); }
    void cleanupTestCase() { ScriptingBusTest::cleanupTestCase(); }

    void largeTextsAreRefusedAndTheBusKeepsAnswering()
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-program");
        QVERIFY(other.isConnected());
        showText("before");

        // The largest text a call may carry is taken.
        const QString largest(ScriptingBusService::maxTextLength, u'a');
        QDBusMessage reply = callOver(other, "WriteContent", {largest});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toBool(), true);
        QCOMPARE(m_model->document()->content().size(), ScriptingBusService::maxTextLength);
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));

        // One character more is refused as too large, not as a caller of another user,
        // and nothing is written.
        showText("kept");
        reply = callOver(other, "WriteContent", {largest + u'a'});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
        QVERIFY2(reply.errorMessage().contains(QString::number(ScriptingBusService::maxTextLength)),
                 qPrintable(reply.errorMessage()));
        QCOMPARE(m_model->document()->content(), QStringLiteral("kept"));

        // The interface keeps answering, this caller and new ones alike.
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
        QDBusConnection::disconnectFromBus("other-program");
    }

    // libdbus stops reading a connection while the calls it has received and not yet
    // freed hold more than 63 MiB, and reads again once they are freed. Calls that cross
    // that mark, one alone or several together, are all answered, and the interface goes
    // on answering this caller and new ones.
    void callsPastTheReadPauseAreAnswered_data()
    {
        QTest::addColumn<int>("calls"); // sent at once
        QTest::addColumn<qsizetype>("length"); // of each call's text
        QTest::addColumn<QChar>("character");
        QTest::addColumn<bool>("taken");
        // How long the main thread is busy after sending: the calls arrive, and stay alive
        // together, before any is handled.
        QTest::addColumn<int>("busySeconds");
        // 70 MB of ASCII: refused by size.
        QTest::newRow("one call past the mark") << 1 << qsizetype(70'000'000) << QChar(u'a') << false << 0;
        // The largest text, at three bytes a character: 48 MiB each, 96 MiB together.
        QTest::newRow("two largest calls together")
            << 2 << ScriptingBusService::maxTextLength << QChar(u'\u20AC') << true << 10;
    }
    void callsPastTheReadPauseAreAnswered()
    {
        QFETCH(int, calls);
        QFETCH(qsizetype, length);
        QFETCH(QChar, character);
        QFETCH(bool, taken);
        QFETCH(int, busySeconds);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "large-caller");
        QVERIFY(other.isConnected());
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        showText("kept");
        QList<QDBusPendingCall> pending;
        {
            QDBusMessage message = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                                  ScriptingBusService::objectPath,
                                                                  ScriptingBusService::interfaceName, "WriteContent");
            message.setArguments({QString(length, character)});
            for (int i = 0; i < calls; ++i)
                pending.append(other.asyncCall(message, 120000));
        }
        QThread::sleep(busySeconds);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(pending.begin(), pending.end(), [](const QDBusPendingCall& c) { return c.isFinished(); }),
            120000);
        for (const QDBusPendingCall& call : std::as_const(pending)) {
            const QDBusMessage reply = call.reply();
            if (taken) {
                QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
                QCOMPARE(reply.arguments().value(0).toBool(), true);
            } else {
                QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
                QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
            }
        }
        pending.clear();
        QCOMPARE(m_model->document()->content().size(), taken ? length : 4);
        showText("after");
        // Asked at once and again a little later: the connection reads on.
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QTest::qWait(200);
        QCOMPARE(callOver(other, "ReadContent").arguments().value(0).toString(), QStringLiteral("after"));
        QCOMPARE(call("Ping", {}, 20).out, QStringLiteral("('pong',)"));
        QDBusConnection::disconnectFromBus("large-caller");
    }

    // What an answer takes on the bus is reckoned from its texts: their UTF-8 bytes as
    // QtDBus writes them (QString::toUtf8), within the few bytes of length, terminator
    // and alignment that the bus's encoding of a text adds (4 + bytes + 1, and at most 3
    // before it to reach a boundary of four).
    void replySizeFollowsTheBusEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ASCII") << QStringLiteral("plain words\n");
        QTest::newRow("two-byte letters") << QStringLiteral("Grüße, naïve café");
        QTest::newRow("three-byte signs") << QStringLiteral("€ 5 — “quoted” 漢字");
        QTest::newRow("surrogate pairs") << QStringLiteral("emoji 😀 and 𝄞");
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
        QTest::newRow("lone low surrogate") << QStringLiteral("a") + QChar(0xDE00);
        QTest::newRow("high surrogate last") << QStringLiteral("end") + QChar(0xD83D);
        QTest::newRow("pair in reverse") << QString(QChar(0xDE00)) + QChar(0xD83D);
        QTest::newRow("ASCII runs between others")
            << QStringLiteral("abcdefg€hijklmn😀opqrst") + QChar(0xD800) + QStringLiteral("uvwxyz0123é");
        QTest::newRow("boundaries") << QString::fromUcs4(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF");
    }
    void replySizeFollowsTheBusEncoding()
    {
        QFETCH(QString, text);
        const qint64 utf8 = text.toUtf8().size();
        QCOMPARE(BusReplySize::utf8Length(text), utf8);
        const qint64 encoded = 4 + utf8 + 1;
        const qint64 alone = BusReplySize::bodyBytes({text});
        QVERIFY2(alone >= encoded && alone <= encoded + 3, qPrintable(QString::number(alone)));
        // A list: its length, then each text.
        const qint64 listed = BusReplySize::bodyBytes({QStringList{text, text, text}});
        QVERIFY2(listed >= 4 + 3 * encoded && listed <= 4 + 4 + 3 * (encoded + 3), qPrintable(QString::number(listed)));
        // A truth value takes four bytes, a number eight.
        QVERIFY(BusReplySize::bodyBytes({text, true, qlonglong(7)}) >= alone + 4 + 8);
    }

    // An answer longer than the bus carries would cost the program its place there (the
    // daemon drops a connection that sends one): it is refused as too large, and every
    // later call is answered. The notes are of "€", three bytes each as UTF-8. They are
    // read by another program: a connection of this process that took in a message this
    // large would stop reading (see BusCallFront).
    void answersTooLargeForTheBusAreRefused_data()
    {
        QTest::addColumn<qint64>("bytes"); // the note's, as UTF-8
        QTest::addColumn<bool>("answered");
        // The largest text an answer carries, as the README gives it.
        constexpr qint64 largest = 133'169'144;
        QTest::newRow("the largest answer") << largest << true;
        QTest::newRow("a byte more") << largest + 1 << false;
        QTest::newRow("past the 128 MiB of the bus") << (qint64(129) << 20) << false;
    }
    void answersTooLargeForTheBusAreRefused()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, answered);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "reading-large");
        QVERIFY(other.isConnected());
        showText(QString(bytes / 3, u'\u20AC') + QString(bytes % 3, u'a'));
        const QString name = m_model->document()->title();
        if (answered) {
            const std::optional<QByteArray> read = script("ReadContent");
            QVERIFY(read);
            QCOMPARE(read->size(), bytes);
            QVERIFY(*read == m_model->document()->content().toUtf8());
        } else {
            const Reply refused = call("ReadContent", {}, 60);
            QVERIFY(refused.exitCode != 0);
            QVERIFY2(refused.err.contains("org.freedesktop.DBus.Error.LimitsExceeded"), qPrintable(refused.err));
        }
        // Still on the bus: this caller and new ones are answered.
        QCOMPARE(callOver(other, "ReadName").arguments().value(0).toString(), name);
        QCOMPARE(callOver(other, "Ping").arguments().value(0).toString(), QStringLiteral("pong"));
        QCOMPARE(call("Ping", {}, 20).out, QStringLiteral("('pong',)"));
        showText("after");
        QCOMPARE(callOver(other, "ReadContent").arguments().value(0).toString(), QStringLiteral("after"));
        QDBusConnection::disconnectFromBus("reading-large");
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBusLimits)
} // namespace tst_scriptingbuslimits
#include "tst_scriptingbuslimits.moc"
