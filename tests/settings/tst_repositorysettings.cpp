#include <QHash>
#include <QStandardPaths>
#include <QTest>

#include "foundation/jsonreader.h"
#include "foundation/uuidtext.h"
#include "settings/l10n.h"
#include "settings/repositorysettings.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_repositorysettings {

namespace {

// Replaces the value at a path of object keys and array indices; an undefined value
// removes the key.
QJsonValue replaced(const QJsonValue& node, QStringList path, const QJsonValue& value)
{
    if (path.isEmpty())
        return value;
    const QString step = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = step.toInt();
        array[index] = replaced(array.at(index), path, value);
        return array;
    }
    QJsonObject object = node.toObject();
    const QJsonValue child = replaced(object.value(step), path, value);
    if (child.isUndefined())
        object.remove(step);
    else
        object.insert(step, child);
    return object;
}

ExternalRepositoryWorkspace sampleWorkspace()
{
    ExternalRepositoryWorkspace w;
    w.id = *UuidText::parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF");
    w.provider = ExternalGitProvider::gitea;
    w.name = QStringLiteral("Notes");
    w.localPath = QStringLiteral("/home/me/Notes");
    w.remoteURL = QStringLiteral("https://gitea.example.com/me/notes.git");
    w.currentBranch = QStringLiteral("main");
    w.isDirty = true;
    return w;
}

JsonResult<RepositorySettings> decode(const QByteArray& json)
{
    const auto parsed = Json::parse(json);
    if (!parsed)
        return std::unexpected(parsed.error());
    return RepositorySettings::fromJson(*parsed);
}

} // namespace

class TestRepositorySettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rawValues();
    void providerTexts();
    void sanitizedServerURL_data();
    void sanitizedServerURL();
    void configurationFor();
    void defaultSettings();
    void jsonExactBytes();
    void jsonRoundTrip();
    void jsonStrictness_data();
    void jsonStrictness();
    void equality();
};

void TestRepositorySettings::initTestCase()
{
    TestEnvironment::isolate();
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestRepositorySettings::rawValues()
{
    QCOMPARE(fromRawValue<RepositoryAccessMode>(u"External Git"_qs), RepositoryAccessMode::externalGit);
    QCOMPARE(fromRawValue<RepositoryAccessMode>(u"Tessaramind"_qs), RepositoryAccessMode::tessaramind);
    QCOMPARE(fromRawValue<RepositoryAccessMode>(u"external git"_qs), std::nullopt);
    QCOMPARE(fromRawValue<RepositoryAccessMode>(u"External Git "_qs), std::nullopt);

    QStringList raws;
    for (const ExternalGitProvider p : allCases<ExternalGitProvider>())
        raws << rawValue(p);
    QCOMPARE(raws, (QStringList{u"github"_qs, u"gitea"_qs, u"bitbucket"_qs, u"gitbucket"_qs}));
    QCOMPARE(fromRawValue<ExternalGitProvider>(u"GitHub"_qs), std::nullopt);

    // Providers key dictionaries.
    QHash<ExternalGitProvider, int> byProvider{{ExternalGitProvider::gitea, 1}};
    QCOMPARE(byProvider.value(ExternalGitProvider::gitea), 1);
}

void TestRepositorySettings::providerTexts()
{
    // Every provider has its own texts in every language, and only Bitbucket names
    // its token differently.
    for (const AppLanguage language : allCases<AppLanguage>()) {
        L10n::setOverrideLanguage(language);
        const QString defaultLabel = L10n::f(u"services.repository.provider.default_token_label"_qs);
        for (const ExternalGitProvider p : allCases<ExternalGitProvider>()) {
            QVERIFY(!ExternalGitProviders::shortDescription(p).startsWith(u"services."));
            QVERIFY(!ExternalGitProviders::authHelpText(p).startsWith(u"services."));
            const QString label = ExternalGitProviders::tokenFieldLabel(p);
            QVERIFY(!label.startsWith(u"services."));
            QCOMPARE(label == defaultLabel, p != ExternalGitProvider::bitbucket);
        }
    }
    L10n::setOverrideLanguage(AppLanguage::en);
    QCOMPARE(ExternalGitProviders::tokenFieldLabel(ExternalGitProvider::bitbucket),
             L10n::f(u"services.repository.provider.bitbucket.token_label"_qs));
}

void TestRepositorySettings::sanitizedServerURL_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("serverURL");
    QTest::addColumn<QString>("sanitized");
    const int github = int(ExternalGitProvider::github);
    const int gitea = int(ExternalGitProvider::gitea);
    const int bitbucket = int(ExternalGitProvider::bitbucket);
    const int gitbucket = int(ExternalGitProvider::gitbucket);
    QTest::newRow("as typed") << github << u"https://git.example.org"_qs << u"https://git.example.org"_qs;
    QTest::newRow("empty gives default") << github << QString() << u"https://github.com"_qs;
    QTest::newRow("blanks give default") << gitea << u"  \t "_qs << u"https://gitea.example.com"_qs;
    QTest::newRow("line breaks give default") << bitbucket << u"\n\r\n"_qs << u"https://bitbucket.org"_qs;
    QTest::newRow("gitbucket default") << gitbucket << QString() << u"https://gitbucket.example.com"_qs;
    QTest::newRow("one trailing slash removed")
        << gitea << u"https://git.example.org/"_qs << u"https://git.example.org"_qs;
    QTest::newRow("double slash keeps one")
        << gitea << u"https://git.example.org//"_qs << u"https://git.example.org/"_qs;
    QTest::newRow("trimmed both ends") << gitea << u" \n\thttps://git.example.org/ \r\n"_qs
                                       << u"https://git.example.org"_qs;
    QTest::newRow("inner blanks kept") << gitea << u" https://a b/ "_qs << u"https://a b"_qs;
    QTest::newRow("lone slash") << gitea << u"/"_qs << QString(u""_qs);
}

void TestRepositorySettings::sanitizedServerURL()
{
    QFETCH(int, provider);
    QFETCH(QString, serverURL);
    QFETCH(QString, sanitized);
    RepositoryProviderConfiguration c;
    c.provider = ExternalGitProvider(provider);
    c.serverURL = serverURL;
    QCOMPARE(c.sanitizedServerURL(), sanitized);
}

void TestRepositorySettings::configurationFor()
{
    RepositorySettings s;
    RepositoryProviderConfiguration first;
    first.provider = ExternalGitProvider::bitbucket;
    first.serverURL = u"https://first.example.org"_qs;
    RepositoryProviderConfiguration second = first;
    second.serverURL = u"https://second.example.org"_qs;
    second.isEnabled = true;
    s.providerConfigurations = {first, second};

    QCOMPARE(s.configuration(ExternalGitProvider::bitbucket), first);

    const RepositoryProviderConfiguration gitea = s.configuration(ExternalGitProvider::gitea);
    QCOMPARE(gitea.provider, ExternalGitProvider::gitea);
    QCOMPARE(gitea.serverURL, u"https://gitea.example.com"_qs);
    QCOMPARE(gitea.username, QString());
    QVERIFY(!gitea.useSSH);
    QVERIFY(!gitea.isEnabled);

    const RepositoryProviderConfiguration github = s.configuration(ExternalGitProvider::github);
    QCOMPARE(github.serverURL, u"https://github.com"_qs);
    QVERIFY(github.isEnabled);

    QCOMPARE(s.providerConfigurations.size(), 2); // asking added nothing
}

void TestRepositorySettings::defaultSettings()
{
    const RepositorySettings s = RepositorySettings::defaultSettings();
    QCOMPARE(s.preferredMode, RepositoryAccessMode::tessaramind);
    QVERIFY(s.workspaces.isEmpty());
    QCOMPARE(s.providerConfigurations.size(), 4);
    const QList<ExternalGitProvider> order = allCases<ExternalGitProvider>();
    for (int i = 0; i < 4; ++i) {
        const RepositoryProviderConfiguration& c = s.providerConfigurations.at(i);
        QCOMPARE(c.provider, order.at(i));
        QCOMPARE(c.serverURL, ExternalGitProviders::defaultServerURL(order.at(i)));
        QCOMPARE(c.username, QString());
        QVERIFY(!c.useSSH);
        QCOMPARE(c.isEnabled, i == 0);
    }
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    QVERIFY(!documents.isEmpty());
    QCOMPARE(s.defaultExternalCloneRoot, documents + u"/Quillmere Repositories"_qs);
}

void TestRepositorySettings::jsonExactBytes()
{
    RepositorySettings s;
    s.preferredMode = RepositoryAccessMode::externalGit;
    s.defaultExternalCloneRoot = u"/home/me/Repos"_qs;
    RepositoryProviderConfiguration c;
    c.provider = ExternalGitProvider::gitea;
    c.serverURL = u"https://git.example.org/"_qs;
    c.username = u"me"_qs;
    c.useSSH = true;
    c.isEnabled = true;
    s.providerConfigurations = {c};
    ExternalRepositoryWorkspace withOptionals = sampleWorkspace();
    withOptionals.lastStatusCheck = Timestamp::fromSecondsSinceReference(734567890.5);
    withOptionals.lastError = u"fatal: no remote"_qs;
    s.workspaces = {sampleWorkspace(), withOptionals};

    const QByteArray workspace = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","provider":"gitea","name":"Notes",)"
                                 R"("localPath":"/home/me/Notes","remoteURL":"https://gitea.example.com/me/notes.git",)"
                                 R"("currentBranch":"main","isDirty":true)";
    const QByteArray expected =
        R"({"preferredMode":"External Git","defaultExternalCloneRoot":"/home/me/Repos",)"
        R"("providerConfigurations":[{"provider":"gitea","serverURL":"https://git.example.org/",)"
        R"("username":"me","useSSH":true,"isEnabled":true}],"workspaces":[{)"
        + workspace + R"(},{)" + workspace + R"(,"lastStatusCheck":734567890.5,"lastError":"fatal: no remote"}]})";
    QCOMPARE(*s.toJson().toJson(), expected);
    QCOMPARE(*decode(expected), s);
}

void TestRepositorySettings::jsonRoundTrip()
{
    RepositorySettings s = RepositorySettings::defaultSettings();
    const auto bytes = s.toJson().toJson();
    QVERIFY(bytes);
    QCOMPARE(*decode(*bytes), s);

    s.workspaces = {sampleWorkspace()};
    s.workspaces.first().lastStatusCheck = Timestamp::fromSecondsSinceReference(-12.25);
    QCOMPARE(*decode(*s.toJson().toJson()), s);
}

void TestRepositorySettings::jsonStrictness_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("decodes");
    const QJsonValue removed(QJsonValue::Undefined);
    QTest::newRow("unchanged") << QString() << QJsonValue() << true;
    QTest::newRow("unknown key ignored") << u"extra"_qs << QJsonValue(1) << true;
    QTest::newRow("null lastError is absent") << u"workspaces/0/lastError"_qs << QJsonValue() << true;
    QTest::newRow("null lastStatusCheck is absent") << u"workspaces/0/lastStatusCheck"_qs << QJsonValue() << true;
    QTest::newRow("no lastError") << u"workspaces/0/lastError"_qs << removed << true;
    QTest::newRow("lower-case id") << u"workspaces/0/id"_qs << QJsonValue(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_qs)
                                   << true;
    QTest::newRow("mode in lower case") << u"preferredMode"_qs << QJsonValue(u"external git"_qs) << false;
    QTest::newRow("no mode") << u"preferredMode"_qs << removed << false;
    QTest::newRow("null mode") << u"preferredMode"_qs << QJsonValue() << false;
    QTest::newRow("no clone root") << u"defaultExternalCloneRoot"_qs << removed << false;
    QTest::newRow("no workspaces") << u"workspaces"_qs << removed << false;
    QTest::newRow("configurations not an array") << u"providerConfigurations"_qs << QJsonValue(QJsonObject()) << false;
    QTest::newRow("capitalised provider")
        << u"providerConfigurations/1/provider"_qs << QJsonValue(u"Gitea"_qs) << false;
    QTest::newRow("useSSH as text") << u"providerConfigurations/0/useSSH"_qs << QJsonValue(u"false"_qs) << false;
    QTest::newRow("configuration without username") << u"providerConfigurations/3/username"_qs << removed << false;
    QTest::newRow("workspace without id") << u"workspaces/0/id"_qs << removed << false;
    QTest::newRow("workspace id not a UUID") << u"workspaces/0/id"_qs << QJsonValue(u"notes"_qs) << false;
    QTest::newRow("workspace without currentBranch") << u"workspaces/1/currentBranch"_qs << removed << false;
    QTest::newRow("workspace date as text")
        << u"workspaces/0/lastStatusCheck"_qs << QJsonValue(u"2024-01-01"_qs) << false;
    QTest::newRow("workspace lastError as number") << u"workspaces/0/lastError"_qs << QJsonValue(3) << false;
    QTest::newRow("workspace not an object") << u"workspaces/1"_qs << QJsonValue(u"Notes"_qs) << false;
}

void TestRepositorySettings::jsonStrictness()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, decodes);

    RepositorySettings s = RepositorySettings::defaultSettings();
    ExternalRepositoryWorkspace checked = sampleWorkspace();
    checked.lastStatusCheck = Timestamp::fromSecondsSinceReference(100);
    checked.lastError = u"failed"_qs;
    s.workspaces = {checked, sampleWorkspace()};
    QJsonValue json = *Json::parse(*s.toJson().toJson());
    if (!path.isEmpty())
        json = replaced(json, path.split(u'/'), value);

    const auto result = RepositorySettings::fromJson(json);
    QCOMPARE(result.has_value(), decodes);
    if (decodes) {
        QCOMPARE(result->workspaces.size(), 2);
        QCOMPARE(result->workspaces.at(1).lastError, std::nullopt);
        QCOMPARE(result->workspaces.at(1).lastStatusCheck, std::nullopt);
    }
}

void TestRepositorySettings::equality()
{
    // Texts are equal when canonically equivalent.
    ExternalRepositoryWorkspace composed = sampleWorkspace();
    composed.name = u"Caf\u00e9"_qs;
    ExternalRepositoryWorkspace decomposed = sampleWorkspace();
    decomposed.name = u"Cafe\u0301"_qs;
    QCOMPARE(composed, decomposed);

    // An absent optional differs from a present empty one.
    ExternalRepositoryWorkspace withError = composed;
    withError.lastError = QString();
    QVERIFY(!(withError == composed));

    RepositorySettings one = RepositorySettings::defaultSettings();
    RepositorySettings two = one;
    QCOMPARE(one, two);
    std::swap(two.providerConfigurations[0], two.providerConfigurations[1]);
    QVERIFY(!(one == two)); // order matters
}

QUILLMERE_TEST_GUILESS_MAIN(TestRepositorySettings)
} // namespace tst_repositorysettings
#include "tst_repositorysettings.moc"
