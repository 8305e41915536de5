#pragma once

#include <QObject>

namespace burnboard {

// Tells when the keyring may have been locked or unlocked: what waited for it can try again
// without asking the user. Quiet where there is no session bus.
class KeyringWatch : public QObject {
    Q_OBJECT
public:
    explicit KeyringWatch(QObject* parent = nullptr);

signals:
    void changed();
};

} // namespace burnboard
