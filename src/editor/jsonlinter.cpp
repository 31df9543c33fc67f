/*
 * Waits for a pause in the edits, checks the latest text on a pool thread and publishes the
 * result. check() stores the text and restarts its document's timer, run() takes the text out and
 * starts the worker, and finish() keeps the status if it is still current. A generation number per
 * document, raised by each check(), ties the three together. validate() and extractLine() use no
 * member of the linter, so the worker can run them beside the main thread.
 */
#include "jsonlinter.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include "documents/documenttextjob.h"
#include "foundation/commandbus.h"
#include "foundation/futures.h"
#include "jsonsyntaxchecker.h"
#include "settings/l10n.h"

namespace {

// The checks without a document share the null id, which no document has.
QUuid keyOf(const std::optional<QUuid>& documentID)
{
    return documentID.value_or(QUuid());
}

// The number of user-perceived characters that begin before a UTF-16 offset.
qsizetype characterIndex(QStringView text, qsizetype offset)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), int(text.size()));
    qsizetype count = 0;
    qsizetype start = 0;
    // An offset inside a character counts that character too. In "ab", offset 0 gives 0 and offset
    // 1 gives 1.
    while (start < offset && start < text.size()) {
        ++count;
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        start = next;
    }
    return count;
}

// The UTF-16 length of the first `count` user-perceived characters (all of the text
// when it has fewer).
qsizetype prefixLength(QStringView text, qint64 count)
{
    if (count <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), int(text.size()));
    qint64 taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        end = next;
        ++taken;
    }
    return end;
}

bool isLineBreak(char16_t c)
{
    switch (c) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

} // namespace

JSONLinter& JSONLinter::shared()
{
    // Stays alive until the process ends, so its destructor does not run among those of static
    // objects, when the application object may be gone.
    static JSONLinter* linter = new JSONLinter;
    return *linter;
}

JSONLinter::JSONLinter(QObject* parent)
    : QObject(parent)
{
}

JSONLinter::~JSONLinter() = default;

void JSONLinter::check(const QString& text, const std::optional<QUuid>& documentID)
{
    const QUuid key = keyOf(documentID);
    // The reference holds to the end of the function because nothing below inserts into m_pending.
    Pending& pending = m_pending[key];
    if (!pending.timer) {
        pending.timer = new QTimer(this);
        pending.timer->setSingleShot(true);
        pending.timer->setInterval(delayMs);
        connect(pending.timer, &QTimer::timeout, this, [this, key] { run(key); });
    }
    pending.text = text;
    ++m_generations[key];
    // Starting a running timer begins the wait anew: texts at 0 ms and 200 ms lead to one check,
    // at about 500 ms.
    pending.timer->start();
}

void JSONLinter::run(const QUuid& key)
{
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return;
    QString text = std::move(found->text);
    // This function runs from the timer's own timeout signal, so the timer must outlive the call;
    // deleting it directly would destroy the sender while it emits.
    found->timer->deleteLater();
    m_pending.erase(found);

    const quint64 generation = m_generations.value(key);
    m_running.insert(key, generation);
    const QFuture<Status> checked =
        QtConcurrent::run(&DocumentTextJob::pool(), [text = std::move(text)]() mutable {
            const Status status = validate(text);
            // The status owns its message, so the text can be let go here, on the pool thread,
            // instead of living as long as the callable.
            text = QString();
            return status;
        });
    Futures::then(checked, this,
                  [this, key, generation](const Status& status) { finish(key, generation, status); });
}

void JSONLinter::finish(const QUuid& key, quint64 generation, const Status& status)
{
    // If checks 4 and 5 overlap, m_running holds 5. The end of 4 leaves that entry, so
    // isCheckPending() stays true, and the next test drops the result of 4.
    if (m_running.value(key) == generation)
        m_running.remove(key);
    // A newer text of the document is waiting or being checked: this one is history.
    if (m_generations.value(key) != generation)
        return;
    // Stored before the post, so a listener that calls status() reads the new result.
    m_statuses.insert(key, status);
    QVariantMap userInfo{{QStringLiteral("status"), QVariant::fromValue(status)}};
    if (!key.isNull())
        userInfo.insert(QStringLiteral("documentID"), key);
    CommandBus::shared().post(statusChangedNotification, nullptr, userInfo);
}

JSONLinter::Status JSONLinter::status(const std::optional<QUuid>& documentID) const
{
    return m_statuses.value(keyOf(documentID), Status::unknown());
}

bool JSONLinter::isCheckPending(const std::optional<QUuid>& documentID) const
{
    const QUuid key = keyOf(documentID);
    const auto found = m_pending.constFind(key);
    // run() erases the pending entry and sets the running one in the same call, so a document does
    // not look idle between wait and check.
    return (found != m_pending.constEnd() && found->timer && found->timer->isActive()) || m_running.contains(key);
}

JSONLinter::Status JSONLinter::validate(QStringView text)
{
    const std::optional<JsonSyntaxChecker::Error> error = JsonSyntaxChecker::check(text);
    if (!error)
        return Status::valid();
    const qint64 character = characterIndex(text, error->offset);
    // The line is read from the position the way it is read from any parser's wording
    // ("character N"); the message itself is in the interface language.
    const std::optional<qint64> line = extractLine(QStringLiteral("character %1").arg(character), text);
    return Status::invalid(line,
                           L10n::f(QStringLiteral("editor.json.problem_around_character"),
                                   {JsonSyntaxChecker::describe(error->problem), character}));
}

std::optional<qint64> JSONLinter::extractLine(const QString& message, QStringView text)
{
    // Built on first use; the language guarantees one initialisation even if several pool threads
    // arrive together.
    static const QRegularExpression pattern(QStringLiteral("character\\s+(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 count = match.capturedView(1).toLongLong(&ok);
    // A number too large for 64 bits fails the conversion and gives no line.
    if (!ok)
        return std::nullopt;

    const qsizetype end = prefixLength(text, count);
    qint64 line = 1;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        // CR LF is one line end.
        if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n')
            ++i;
        ++line;
    }
    return line;
}
