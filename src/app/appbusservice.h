#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "automation/buscalleridentity.h"

// The program on the session bus: one running instance owns the bus name, and a second
// launch hands its files (or its new-file request) to it and exits.
//
// Interface "com.tessaramind.Quillmere" at "/com/tessaramind/Quillmere":
//   Open(as files)                  opens the local files (absolute paths or file URLs);
//                                   an empty list brings a window up (one is opened
//                                   when none is open). Answers at once; the files
//                                   open afterwards on the event loop.
//   CreateNewMarkdownFile(as paths) the new-file entry for the folder of the first path
// Only callers of the same user are served; others get an access-denied error. The
// caller's user is asked of the bus daemon without blocking (BusCallerIdentity).
class AppBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tessaramind.Quillmere")
public:
    static inline const QString defaultServiceName = QStringLiteral("com.tessaramind.Quillmere");
    static inline const QString objectPath = QStringLiteral("/com/tessaramind/Quillmere");
    static inline const QString interfaceName = QStringLiteral("com.tessaramind.Quillmere");

    struct Handlers {
        std::function<void(const QStringList& files)> open;
        // Gives the error text when there is no folder.
        std::function<std::optional<QString>(const QStringList& paths)> createNewMarkdownFile;
    };

    explicit AppBusService(Handlers handlers, QObject* parent = nullptr);

    // Takes the bus name and publishes the object; false when the name belongs to
    // another process (or there is no session bus).
    bool claim(const QString& serviceName = defaultServiceName);
    void release();

    // For a second launch: hands the call to the instance that owns the name. False
    // when no instance answered.
    static bool forwardOpen(const QStringList& files, const QString& serviceName = defaultServiceName);
    static bool forwardCreateNewMarkdownFile(const QStringList& paths, QString* error,
                                             const QString& serviceName = defaultServiceName);

public slots:
    Q_SCRIPTABLE void Open(const QStringList& files);
    Q_SCRIPTABLE void CreateNewMarkdownFile(const QStringList& paths);

private:
    // Runs serve for a caller of this user (or a call not over D-Bus) and answers with
    // its error text as an invalid-arguments error, or plainly; others get an
    // access-denied error. Never waits for the bus daemon.
    void serveSameUser(std::function<std::optional<QString>()> serve);

    Handlers m_handlers;
    BusCallerIdentity m_callers;
    QString m_serviceName;
};
