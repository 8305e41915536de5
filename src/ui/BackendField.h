#pragma once

#include "model/ServerAddress.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace burnboard {

// The leaderboard server's address as typed. A scheme is added where none was typed; what
// cannot be a server's address says why under the field. A plain-http address of another
// machine is warned, not refused, so a server on the home network keeps working.
class BackendField : public QWidget {
    Q_OBJECT
public:
    explicit BackendField(const QString& address, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QLabel* warning() const { return m_warning; }
    QLabel* problem() const { return m_problem; }
    // What was typed, checked: the address to store, or why there is none.
    ServerAddress checked() const;
    // The address to store (empty for none, or while it cannot be used).
    QString address() const { return checked().url; }

signals:
    void checkedChanged();

private:
    QLineEdit* m_field;
    QLabel* m_warning;
    QLabel* m_problem;
};

} // namespace burnboard
