/*
 * Checks that an installed-skill record survives being written and read again, and that reading
 * refuses whatever departs from its form. Two manifests feed the tests, one with the optional
 * fields filled and one without them. The tests either go through bytes with encoded() and
 * decode(), or take the object from toJson(), change one member and hand it to fromJson(). Since
 * the changed record is otherwise good, a refusal can be put down to that one change.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include "automation/skills/installedskillartifact.h"
#include "testregistry.h"

namespace tst_installedskillartifact {

using namespace Qt::StringLiterals;

namespace {

// Fills the optional fields so that a round trip has something to lose in each of them. The second
// input leaves its last two fields unset, so one list holds both the filled and the unset form.
SkillManifest fullManifest()
{
    SkillManifest m;
    m.formatVersion = u"1.2"_s;
    m.skill = SkillInfo{u"s1"_s, u"summary"_s, u"Summary"_s, u"Sums up"_s, u"# Body"_s, 3};
    m.manifest.type = SkillType::chain;
    m.manifest.inputs = QList<SkillInput>{{u"text"_s, u"string"_s, true, u"x"_s, u"The text"_s},
                                          {u"tone"_s, u"string"_s, false, std::nullopt, std::nullopt}};
    m.manifest.outputs = QList<SkillOutput>{{u"out"_s, u"markdown"_s, u"Result"_s}};
    m.manifest.variables = QMap<QString, QString>{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};
    m.manifest.promptTemplate = u"Sum up {{text}}"_s;
    m.manifest.systemPrompt = u"Be brief"_s;
    m.manifest.permissions = QList<SkillPermission>{SkillPermission::fileWrite, SkillPermission::shell};
    // Deliberately not a date: this field is carried as free text, unlike installed_at, which has
    // to parse.
    m.downloadedAt = u"yesterday"_s;
    return m;
}

// Leaves inputs, outputs, variables, prompts, permissions and the download date untouched, so they
// stay absent rather than empty. Tests that need a minimal valid record start from here.
SkillManifest bareManifest()
{
    SkillManifest m;
    m.formatVersion = u"1"_s;
    m.skill = SkillInfo{u"s2"_s, u"bare"_s, u"Bare"_s, std::nullopt, std::nullopt, 1};
    m.manifest.type = SkillType::prompt;
    return m;
}

// Whole seconds in UTC, because the file keeps no finer part and writes dates with Z. A fraction
// here would make the round-trip comparison fail.
const QDateTime kInstalled(QDate(2026, 3, 1), QTime(9, 30, 0), QTimeZone::utc());

// Bytes that don't parse, or that hold an array, give an empty object. A check for a missing
// member would then pass for the wrong reason, so callers also compare something that must be
// present.
QJsonObject objectOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

// The installed-skill file: what is written, and that nothing else reads.
class TestInstalledSkillArtifact : public QObject {
    Q_OBJECT

private slots:
    void writtenRecordReadsBackEqual_data()
    {
        QTest::addColumn<SkillManifest>("manifest");
        QTest::newRow("every optional field") << fullManifest();
        QTest::newRow("no optional field") << bareManifest();
        // Present but empty has to stay distinct from absent: these three members must come back
        // as empty containers, while in the row above they come back unset.
        SkillManifest empties = bareManifest();
        empties.manifest.inputs = QList<SkillInput>();
        empties.manifest.permissions = QList<SkillPermission>();
        empties.manifest.variables = QMap<QString, QString>();
        QTest::newRow("empty lists stay empty, not absent") << empties;
        SkillManifest big = bareManifest();
        // 2^53 + 1 is 9007199254740993, which a double cannot hold; it would round to
        // 9007199254740992. The row fails if the version passes through a double on its way out or
        // in.
        big.skill.version = (qint64(1) << 53) + 1;
        QTest::newRow("version beyond a double's integers") << big;
    }
    void writtenRecordReadsBackEqual()
    {
        QFETCH(SkillManifest, manifest);
        InstalledSkillArtifact written = InstalledSkillArtifact::fromManifest(manifest, kInstalled);
        // fromManifest() leaves this date unset, so it is filled in here to take the optional date
        // through the round trip too.
        written.lastUsedAt = kInstalled.addDays(2);
        const auto read = InstalledSkillArtifact::decode(written.encoded());
        // The message asks for error() only when there is no value, as a successful result has no
        // error to give.
        QVERIFY2(read.has_value(), qPrintable(read ? QString() : read.error().message));
        QCOMPARE(*read, written);
    }

    void absentOptionalFieldsWriteNoMember()
    {
        const QByteArray bytes = InstalledSkillArtifact::fromManifest(bareManifest(), kInstalled).encoded();
        // Searching the raw bytes covers every nesting level at once. It works because no text in
        // the bare manifest contains the word itself.
        QVERIFY(!bytes.contains("null"));
        const QJsonObject file = objectOf(bytes);
        QVERIFY(!file.contains(u"last_used_at"_s));
        const QJsonObject manifest = file.value(u"manifest"_s).toObject();
        QVERIFY(!manifest.contains(u"downloaded_at"_s));
        QVERIFY(!manifest.value(u"skill"_s).toObject().contains(u"description"_s));
        QVERIFY(!manifest.value(u"skill"_s).toObject().contains(u"body_md"_s));
        // The outer manifest member has an inner one of the same name. Comparing its complete key
        // list shows that each unset list, map and prompt was left out, and also that the object
        // was really found.
        QCOMPARE(manifest.value(u"manifest"_s).toObject().keys(), QStringList{u"type"_s});

        // The counterpart: set fields are written, the download date unchanged as text and the
        // permissions by name in their original order.
        const QJsonObject full = objectOf(InstalledSkillArtifact::fromManifest(fullManifest(), kInstalled).encoded());
        QCOMPARE(full.value(u"manifest"_s).toObject().value(u"downloaded_at"_s).toString(), u"yesterday"_s);
        QCOMPARE(full.value(u"manifest"_s)
                     .toObject()
                     .value(u"manifest"_s)
                     .toObject()
                     .value(u"permissions"_s)
                     .toVariant()
                     .toStringList(),
                 (QStringList{u"file_write"_s, u"shell"_s}));
    }

    void fileIsIndentedAndDatedInTheZForm()
    {
        InstalledSkillArtifact record = InstalledSkillArtifact::fromManifest(bareManifest(), kInstalled.addMSecs(789));
        // The zone is one hour ahead of UTC, so 23:00:05.999 becomes 22:00:05Z. Milliseconds are
        // cut off, not rounded; rounding would give 22:00:06Z.
        record.lastUsedAt = QDateTime(QDate(2026, 3, 2), QTime(23, 0, 5, 999), QTimeZone(3600));
        const QByteArray bytes = record.encoded();
        // A line break followed by exactly four spaces matches only a member directly inside the
        // outermost braces; deeper ones are indented further.
        QVERIFY(bytes.contains("\n    \"id\": \"s2\""));
        const QJsonObject file = objectOf(bytes);
        QCOMPARE(file.value(u"installed_at"_s).toString(), u"2026-03-01T09:30:00Z"_s);
        QCOMPARE(file.value(u"last_used_at"_s).toString(), u"2026-03-02T22:00:05Z"_s);
        // Read back, the dates have lost their sub-second parts and nothing else.
        const auto read = InstalledSkillArtifact::decode(bytes);
        QVERIFY(read);
        QCOMPARE(read->installedAt, kInstalled);
    }

    // Only whole seconds in UTC with a capital Z are accepted. Qt's own ISO parsing is more
    // lenient, taking a date alone or a zone offset for instance, so these rows fail if reading
    // relies on it without a further check.
    void dateForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("whole seconds with Z") << u"2026-03-01T09:30:00Z"_s << true;
        QTest::newRow("fractional seconds") << u"2026-03-01T09:30:00.5Z"_s << false;
        QTest::newRow("date only") << u"2026-03-01"_s << false;
        QTest::newRow("zone offset") << u"2026-03-01T09:30:00+01:00"_s << false;
        QTest::newRow("no zone") << u"2026-03-01T09:30:00"_s << false;
        QTest::newRow("lower-case z") << u"2026-03-01T09:30:00z"_s << false;
        QTest::newRow("no such day") << u"2026-02-30T09:30:00Z"_s << false;
        QTest::newRow("hour 24") << u"2026-03-01T24:00:00Z"_s << false;
        QTest::newRow("space for T") << u"2026-03-01 09:30:00Z"_s << false;
    }
    void dateForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        // Starts from a valid record and replaces only the date, so the result depends on the text
        // alone.
        QJsonObject file = InstalledSkillArtifact::fromManifest(bareManifest(), kInstalled).toJson();
        file.insert(u"installed_at"_s, text);
        QCOMPARE(InstalledSkillArtifact::fromJson(file).has_value(), reads);
        // The optional date follows the same rule; null is absent.
        QJsonObject used = InstalledSkillArtifact::fromManifest(bareManifest(), kInstalled).toJson();
        used.insert(u"last_used_at"_s, text);
        QCOMPARE(InstalledSkillArtifact::fromJson(used).has_value(), reads);
    }

    void strictRecordReading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        // Undefined can't occur in a JSON file; here it tells the test to remove the member
        // instead of replacing it.
        QTest::newRow("missing id") << u"id"_s << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("null title") << u"title"_s << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("missing installed_at") << u"installed_at"_s << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("installed_at as seconds") << u"installed_at"_s << QJsonValue(794050200.0) << false;
        // Null counts as absent, which is fine for an optional member, whereas the required title
        // above is refused when null.
        QTest::newRow("null last_used_at") << u"last_used_at"_s << QJsonValue(QJsonValue::Null) << true;
        // This object has the shape of the inner manifest, one level too deep, and lacks the
        // format version and skill that belong around it.
        QTest::newRow("manifest that is a runner manifest")
            << u"manifest"_s << QJsonValue(QJsonObject{{u"type"_s, u"prompt"_s}}) << false;
        QTest::newRow("extra member") << u"rating"_s << QJsonValue(5) << true;
    }
    void strictRecordReading()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        QJsonObject file = InstalledSkillArtifact::fromManifest(bareManifest(), kInstalled).toJson();
        if (value.isUndefined())
            file.remove(key);
        else
            file.insert(key, value);
        QCOMPARE(InstalledSkillArtifact::fromJson(file).has_value(), reads);
    }

    void nestedManifestIsReadStrictly()
    {
        // One unknown permission deep inside the embedded manifest rejects the file.
        QByteArray bytes = InstalledSkillArtifact::fromManifest(fullManifest(), kInstalled).encoded();
        // Shows that the bytes are good before the edit, so the refusal after it comes from the
        // permission name.
        QVERIFY(InstalledSkillArtifact::decode(bytes));
        bytes.replace("\"shell\"", "\"camera\"");
        QVERIFY(!InstalledSkillArtifact::decode(bytes));
        // Valid JSON that is not an object, then text that breaks off in the middle of a member:
        // both must fail as a whole.
        QVERIFY(!InstalledSkillArtifact::decode("[]"));
        QVERIFY(!InstalledSkillArtifact::decode("{\"id\": "));
    }
};

QUILLMERE_TEST_GUILESS_MAIN(TestInstalledSkillArtifact)
} // namespace tst_installedskillartifact
#include "tst_installedskillartifact.moc"
