#pragma once

#include <QStringList>

#include "automation/buscallfront.h"

class AppBusService;

// AppBusService's methods as the bus delivers them: received on the bus connection's
// own thread (see BusCallFront), where a caller of another user is refused; the work
// runs on the main thread.
class AppBusFront : public BusCallFront {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tessaramind.Quillmere")
public:
    explicit AppBusFront(AppBusService* service);

public slots:
    Q_SCRIPTABLE void Open(const QStringList& files);
    Q_SCRIPTABLE void CreateNewMarkdownFile(const QStringList& paths);

private:
    // Hands the current call to work once its caller is known to be of this user; work
    // runs on the bus thread and answers through the handle. Others are refused.
    void forSameUser(std::function<void(const BusReplyTo&)> work);

    AppBusService* m_service; // main thread; used only in work that runs there
};
