#pragma once

#include <QObject>

// Announces changes of the interface language: version goes up by one every time the
// language override is set ("QuillmereL10nOverrideDidChange"), also when it was set
// to the value it already had. Views re-read their texts when it changes; the number
// itself means nothing.
class LocalizationBus : public QObject {
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
public:
    // Created on first use, on the application's main thread, and kept until the end.
    static LocalizationBus& shared();

    int version() const { return m_version; }

signals:
    void versionChanged(int version);

private:
    LocalizationBus();

    int m_version = 0;
};
