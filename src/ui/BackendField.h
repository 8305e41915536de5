#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace burnboard {

// The leaderboard server's address as typed, with the warning a plain-http address of
// another machine earns: warned, not refused, so a server on the home network keeps working.
class BackendField : public QWidget {
    Q_OBJECT
public:
    explicit BackendField(const QString& address, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QLabel* warning() const { return m_warning; }
    // What was typed, without surrounding spaces.
    QString address() const;

private:
    QLineEdit* m_field;
    QLabel* m_warning;
};

} // namespace burnboard
