/*
 * Builds the samples that document tests compare against: fixed metadata, a binding, a document
 * with a fixed identifier and date, and helpers that turn JSON into bytes and back. A test can
 * call fillCaches, make one change, and then ask the two predicates which group of caches the
 * change emptied. The class at the end owns a temporary folder for tests that need files.
 */
#pragma once

// What the document tests share: sample documents, metadata and bindings, their caches
// filled, and files written into a folder of the test's own.

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/cloudworkspacebinding.h"
#include "documents/frontmatter.h"
#include "documents/markdowndocument.h"
#include "documents/metaendblockreplacer.h"
#include "documents/safefilereader.h"
#include "foundation/uuidtext.h"
#include "testenvironment.h"

namespace markdowndocumentfixture {

inline QByteArray jsonBytes(const OrderedJson& json)
{
    // A failed conversion gives empty bytes, so a comparison with the expected JSON fails in the
    // test that makes it.
    return json.toJson().value_or(QByteArray());
}

template <class T>
inline auto decode(const QByteArray& json, JsonResult<T> (*fromJson)(const QJsonValue&)) -> JsonResult<T>
{
    const auto parsed = Json::parse(json);
    // A parse error is handed on in the result, so the caller checks one place whether the text or
    // fromJson failed.
    if (!parsed)
        return std::unexpected(parsed.error());
    return fromJson(*parsed);
}

inline DocumentTemplateMetadata sampleMetadata()
{
    DocumentTemplateMetadata m;
    m.templateID = u"meeting-notes"_qs;
    m.templateMode = TemplateDocumentMode::attached;
    return m;
}

inline CloudWorkspaceBinding sampleBinding()
{
    CloudWorkspaceBinding b;
    b.repositoryID = u"repo-1"_qs;
    b.documentPath = u"notes/plan.md"_qs;
    b.softLockEnabled = true;
    return b;
}

// The text must stay a valid UUID, because the parse result is dereferenced while the program
// starts.
const QUuid sampleId = *UuidText::parse(u"0F6C2A7E-52B8-4E0B-9D0C-3A1F9F6B2C11");
constexpr Timestamp sampleDate = Timestamp::fromSecondsSinceReference(700000000.5);

inline std::shared_ptr<MarkdownDocument> sampleDocument()
{
    return std::make_shared<MarkdownDocument>(sampleId, u"Plan"_qs, u"# Plan\n"_qs, sampleDate);
}

inline void fillCaches(MarkdownDocument& d)
{
    d.setCachedTemplateDetectionSignature(1);
    d.setCachedDetectedTemplateMetadata(sampleMetadata());
    d.setCachedTemplateSidebarSignature(2);
    d.setCachedTemplateSidebarSnapshot(TemplateSidebarSnapshot{u"Mode"_qs, {}, {}});
    d.setCachedDocumentStatsSignature(3);
    d.setCachedDocumentStatsCore(DocumentStatsCore{1, 2, 3, 4});
}

inline bool templateCachesEmpty(const MarkdownDocument& d)
{
    // True only when none of the four is left; a single surviving value makes it false.
    return !d.cachedTemplateDetectionSignature() && !d.cachedDetectedTemplateMetadata()
        && !d.cachedTemplateSidebarSignature() && !d.cachedTemplateSidebarSnapshot();
}

inline bool statsCacheEmpty(const MarkdownDocument& d)
{
    return !d.cachedDocumentStatsSignature() && !d.cachedDocumentStatsCore();
}

// Without Q_OBJECT, Qt Test does not find initTestCase here, so a derived class needs a slot of
// its own that calls it.
class MarkdownDocumentTest : public QObject {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;

    void initTestCase();
};

inline QString MarkdownDocumentTest::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Folders within the name are not created; opening then fails and the empty path tells the
    // caller.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}

inline void MarkdownDocumentTest::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(m_dir.isValid());
}

} // namespace markdowndocumentfixture
