#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class AppBusFront;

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
// caller's user is asked of the bus daemon without blocking (BusCallerIdentity). The
// calls are received by an AppBusFront on the bus connection's own thread (see
// BusCallFront); the handlers run on the main thread.
class AppBusService : public QObject {
    Q_OBJECT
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
    ~AppBusService() override;

    // Takes the bus name and publishes the object; false when the name belongs to
    // another process (or there is no session bus).
    bool claim(const QString& serviceName = defaultServiceName);
    void release();

    // For a second launch: hands the call to the instance that owns the name. False
    // when no instance answered.
    static bool forwardOpen(const QStringList& files, const QString& serviceName = defaultServiceName);
    static bool forwardCreateNewMarkdownFile(const QStringList& paths, QString* error,
                                             const QString& serviceName = defaultServiceName);

private:
    friend class AppBusFront;
    void openFiles(const QStringList& files);
    std::optional<QString> createNewMarkdownFile(const QStringList& paths);

    Handlers m_handlers;
    AppBusFront* m_front;
    QString m_serviceName;
};
