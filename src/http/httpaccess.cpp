/*
 * Loads the network module when the first request needs it and passes requests to the backend it
 * creates. send() makes a reply, gets the module through module(), keeps one backend per access
 * and forwards the backend's events as the reply's signals. The result of loading, good or bad, is
 * shared by the process, so a failure is told again without a new try until the folders are set
 * anew. HttpHost::isLoopback() stands apart and judges a host by its text alone.
 */
#include "httpaccess.h"

#include "foundation/programlibraryfolders.h"
#include "httplog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <dlfcn.h>

#include <mutex>

namespace {

constexpr const char* moduleFileName = "libquillmere_http.so";

// The module once loaded (it stays loaded for the life of the process), or why it
// could not be.
struct Module {
    HttpBackend::CreateFunction create = nullptr;
    QString failure;
};

// Held whenever testingFolders() or loadedModule() is used, so that two threads cannot load at
// once.
std::mutex& moduleMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& testingFolders()
{
    static QStringList folders;
    return folders;
}

// Takes the first module that loads and fits, in the order of the folders. A folder without the
// file is passed over; a file that fails leaves its reason, and the reasons are joined if no later
// folder helps.
Module loadModule(const QStringList& folders)
{
    QStringList reasons;
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString path = QDir::cleanPath(folder + u'/' + QLatin1StringView(moduleFileName));
        if (!QFileInfo(path).isFile())
            continue;
        // RTLD_NOW makes a missing symbol fail here, where the next folder can still be tried, and
        // not at a later call.
        void* const handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* const error = ::dlerror();
            reasons << path + QStringLiteral(": ") + QString::fromLocal8Bit(error ? error : "not loaded");
            continue;
        }
        const auto version =
            reinterpret_cast<HttpBackend::VersionFunction>(::dlsym(handle, HttpBackend::versionFunctionName));
        const auto create =
            reinterpret_cast<HttpBackend::CreateFunction>(::dlsym(handle, HttpBackend::createFunctionName));
        // The version is checked before anything is created, since program and module must agree
        // on the layout of the interfaces.
        if (!version || !create || version() != HttpBackend::interfaceVersion) {
            reasons << path + QStringLiteral(": not a network module of this version");
            ::dlclose(handle);
            continue;
        }
        qCDebug(lcHttp).noquote() << "Network module loaded from" << path;
        // The handle is not closed, so the create function stays valid.
        return Module{create, QString()};
    }
    if (reasons.isEmpty())
        reasons << QStringLiteral("%1 is in none of %2")
                       .arg(QLatin1StringView(moduleFileName), folders.join(QStringLiteral(", ")));
    return Module{nullptr, reasons.join(QStringLiteral("; "))};
}

std::optional<Module>& loadedModule()
{
    static std::optional<Module> loaded;
    return loaded;
}

Module module()
{
    const std::lock_guard lock(moduleMutex());
    std::optional<Module>& loaded = loadedModule();
    if (!loaded) {
        const QStringList& folders = testingFolders();
        loaded = loadModule(folders.isEmpty() ? ProgramLibraryFolders::all() : folders);
        if (!loaded->create)
            qCWarning(lcHttp).noquote() << "The network module could not be loaded:" << loaded->failure;
    }
    return *loaded;
}

} // namespace

// --- HttpAccess

HttpAccess::HttpAccess(QObject* parent)
    : QObject(parent)
{
}

// Left to QObject, the children would be deleted only after m_access is gone.
HttpAccess::~HttpAccess()
{
    // The replies go first: each ends its transfer while the access is still there.
    qDeleteAll(findChildren<HttpReply*>(Qt::FindDirectChildrenOnly));
}

HttpReply* HttpAccess::send(const HttpRequest& request)
{
    auto* const reply = new HttpReply(this);
    if (!m_access) {
        const Module loaded = module();
        if (!loaded.create) {
            reply->failLater(loaded.failure);
            return reply;
        }
        m_access.reset(loaded.create());
    }
    // The callbacks hold a bare pointer to the reply. That works because the reply owns the
    // backend's reply, which tells nothing more once destroyed.
    HttpBackend::Events events;
    events.metaDataChanged = [reply] { emit reply->metaDataChanged(); };
    events.readyRead = [reply] { emit reply->readyRead(); };
    events.downloadProgress = [reply](qint64 received, qint64 total) { emit reply->downloadProgress(received, total); };
    events.finished = [reply] {
        // Set before the signal, so that slots already see isFinished() as true.
        reply->m_finished = true;
        emit reply->finished();
    };
    reply->m_reply.reset(m_access->send(request, std::move(events)));
    return reply;
}

void HttpAccess::clearConnectionCache()
{
    if (m_access)
        m_access->clearConnectionCache();
}

void HttpAccess::setModuleFoldersForTesting(const QStringList& folders)
{
    const std::lock_guard lock(moduleMutex());
    testingFolders() = folders;
    // Accesses that have a backend already keep it; the next call of module() loads again.
    loadedModule().reset();
}

// --- HttpHost

bool HttpHost::isLoopback(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QString address = host;
    if (address.startsWith(u'[') && address.endsWith(u']'))
        address = address.mid(1, address.size() - 2);
    const QByteArray text = address.toLatin1();
    // toLatin1() cannot hold every character; the comparison back turns away a host that it
    // changed.
    if (text.isEmpty() || QString::fromLatin1(text) != address)
        return false;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}
