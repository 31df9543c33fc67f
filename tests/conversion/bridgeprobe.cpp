// Reports where the bridge of this program found the conversion library: "library: "
// followed by its path, or "library: none". The bridge's own diagnostic line comes first.

#include "conversion/mdfmtbridge.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const MdfmtBridge& bridge = MdfmtBridge::shared();
    const QByteArray path = bridge.isLibraryLoaded() ? bridge.libraryPath().toUtf8() : QByteArray("none");
    std::printf("library: %s\n", path.constData());
    return 0;
}
