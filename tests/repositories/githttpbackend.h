/*
 * Turns a request received by the test server into a run of git's CGI program and its output back
 * into a reply. runBackend() passes the request through environment variables and standard input,
 * waits for the process, then splits what it printed into headers and body. commandLines() stands
 * apart: it lists the arguments of running processes from /proc, so it needs Linux.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "localhttpserver.h"

// git-http-backend behind a test server: smart HTTP for the bare repositories under a
// folder, as a provider's server would serve them.

// The command lines of every process, with NULs as blanks.
inline QStringList commandLines()
{
    QStringList lines;
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only the folders with a numeric name in /proc belong to processes.
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile file(u"/proc/"_qs + entry + u"/cmdline"_qs);
        // A process can end between the listing and this open, so a failure just skips it.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        bytes.replace('\0', ' ');
        lines << QString::fromUtf8(bytes);
    }
    return lines;
}

inline LocalHttpServer::Reply runBackend(const LocalHttpServer::Request& request, const QString& projectRoot,
                                         bool authorised)
{
    QProcess backend;
    // Starts empty, so the backend sees only the variables set here and nothing from the test's
    // own environment.
    QProcessEnvironment env;
    env.insert(u"PATH"_qs, qEnvironmentVariable("PATH"));
    env.insert(u"GIT_PROJECT_ROOT"_qs, projectRoot);
    // Without this git serves only repositories that contain a git-daemon-export-ok file.
    env.insert(u"GIT_HTTP_EXPORT_ALL"_qs, u"1"_qs);
    env.insert(u"GIT_CONFIG_NOSYSTEM"_qs, u"1"_qs);
    env.insert(u"GIT_CONFIG_GLOBAL"_qs, u"/dev/null"_qs);
    env.insert(u"REQUEST_METHOD"_qs, QString::fromLatin1(request.method));
    env.insert(u"PATH_INFO"_qs, QUrl::fromPercentEncoding(request.path));
    env.insert(u"QUERY_STRING"_qs, QString::fromLatin1(request.query));
    env.insert(u"CONTENT_TYPE"_qs, QString::fromLatin1(request.header("Content-Type")));
    env.insert(u"CONTENT_LENGTH"_qs, QString::number(request.body.size()));
    env.insert(u"REMOTE_ADDR"_qs, u"127.0.0.1"_qs);
    if (authorised)
        env.insert(u"REMOTE_USER"_qs, u"tester"_qs); // lets the backend take pushes
    if (request.hasHeader("Git-Protocol"))
        env.insert(u"GIT_PROTOCOL"_qs, QString::fromLatin1(request.header("Git-Protocol")));
    if (request.hasHeader("Content-Encoding"))
        env.insert(u"HTTP_CONTENT_ENCODING"_qs, QString::fromLatin1(request.header("Content-Encoding")));
    backend.setProcessEnvironment(env);
    backend.start(u"/usr/lib/git-core/git-http-backend"_qs, {});
    backend.write(request.body);
    // Signals the end of the input to a backend that reads until then.
    backend.closeWriteChannel();
    backend.waitForFinished(60000);
    const QByteArray out = backend.readAllStandardOutput();
    // The header block ends at the first blank line, written with CRLF (4 bytes to skip) or with
    // bare LF (2 bytes).
    qsizetype split = out.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    if (split < 0) {
        split = out.indexOf("\n\n");
        skip = 2;
    }
    LocalHttpServer::Reply reply;
    reply.status = 200;
    // No blank line means no usable answer, so the error output becomes the body of a 500.
    if (split < 0) {
        reply.status = 500;
        reply.body = backend.readAllStandardError();
        return reply;
    }
    for (const QByteArray& line : out.left(split).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = trimmed.left(colon).trimmed();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        // CGI gives the HTTP status as a header: "404 Not Found" yields 404. Without one the reply
        // stays 200.
        if (name.compare("Status", Qt::CaseInsensitive) == 0)
            reply.status = value.left(3).toInt();
        else
            reply.headers.append({name, value});
    }
    reply.body = out.mid(split + skip);
    return reply;
}
