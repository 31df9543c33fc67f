#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

class QTimer;

// Checks the text of JSON documents while they are edited, once typing pauses.
//
// An editor hands every changed text of a JSON document to check() together with the
// document's id. Each document has its own pending check: a new text of the same
// document replaces the pending one and restarts the 0.3 s wait, while checks of other
// documents run unhindered. When a check runs, its status is kept for its document
// (status()) and announced on the CommandBus as "QuillmereJSONLintStatusChanged" with
// the user info "status" (a JSONLinter::Status) and "documentID" (a QUuid; missing for
// a check without a document). A window shows the status of its own current document:
// it reads status() for that id and takes only notifications that name it.
//
// The check itself runs on a pool thread, so that a long document does not hold up
// typing; a result is kept and announced only when no newer text of its document came
// in meanwhile. The linter only reports; it changes nothing in the text. Main thread
// only.
class JSONLinter : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind {
            invalid, // the text is not JSON: `message`, and `line` when it can be told
            valid, // the text parsed
            unknown, // no result (never produced by a check; consumers start with it)
        };
        Kind kind = Kind::unknown;
        // From 1; only for `invalid`.
        std::optional<qint64> line;
        // Only for `invalid`.
        QString message;

        static Status invalid(std::optional<qint64> line, const QString& message)
        {
            return Status{Kind::invalid, line, message};
        }
        static Status valid() { return Status{Kind::valid, std::nullopt, QString()}; }
        static Status unknown() { return Status{}; }

        bool operator==(const Status&) const = default;
    };

    static inline const QString statusChangedNotification = QStringLiteral("QuillmereJSONLintStatusChanged");
    static constexpr int delayMs = 300;

    // The linter of every editor of every window.
    static JSONLinter& shared();

    explicit JSONLinter(QObject* parent = nullptr);
    ~JSONLinter() override;

    // Schedules a check of the text for a document (none: the checks without a
    // document share one slot) and returns at once.
    void check(const QString& text, const std::optional<QUuid>& documentID);
    // The status of the last check that ran for a document; unknown before the first.
    Status status(const std::optional<QUuid>& documentID) const;
    // Whether a check of the document is waiting to run or running.
    bool isCheckPending(const std::optional<QUuid>& documentID) const;

    // The status of a text: valid, or invalid with a message in the interface language
    // naming the character where the error lies ("... around character N." in English,
    // N counting user-perceived characters from 0) and the line that character is on.
    static Status validate(QStringView text);
    // The line of the character that a message names ("character N", any letter case,
    // the first such mention): 1 plus the line breaks among the first N user-perceived
    // characters of the text, where LF, VT, FF, CR, NEL, U+2028 and U+2029 each end a
    // line and CR LF ends one. None when the message names no character.
    static std::optional<qint64> extractLine(const QString& message, QStringView text);

private:
    struct Pending {
        QTimer* timer = nullptr;
        QString text;
    };

    void run(const QUuid& key);
    void finish(const QUuid& key, quint64 generation, const Status& status);

    QHash<QUuid, Pending> m_pending;
    QHash<QUuid, Status> m_statuses;
    // Per document: the number of texts handed in, and the one whose check is running.
    QHash<QUuid, quint64> m_generations;
    QHash<QUuid, quint64> m_running;
};

Q_DECLARE_METATYPE(JSONLinter::Status)
