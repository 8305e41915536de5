#pragma once

#include "Components.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace burnboard {

class AppState;

// This profile's computers: each one's name (edited in place), when it last sent its totals,
// and Remove; "Add another computer" shows a one-time code for the other computer.
class ComputersSection : public RoundedBox {
    Q_OBJECT
public:
    explicit ComputersSection(AppState& state, QWidget* parent = nullptr);

    // "Last upload 5 min ago", "… 3 h ago", "… yesterday", or its day.
    static QString lastUploadText(const QDateTime& at, const QDateTime& now);

    QPushButton* addButton() const { return m_add; }
    // The code to type on the other computer, once asked for; hidden before.
    QLabel* codeLabel() const { return m_code; }
    // Per listed computer, in the server's order.
    struct Row {
        QUuid id;
        QLineEdit* name;
        QLabel* detail;
        QPushButton* remove; // null for this computer
    };
    const std::vector<Row>& rows() const { return m_rows; }
    // The question before a computer is removed, while it is asked.
    QMessageBox* removeConfirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void addComputer();
    void confirmRemove(QUuid id, const QString& name);

    AppState& m_state;
    QVBoxLayout* m_list;
    QLabel* m_empty;
    QPushButton* m_add;
    QLabel* m_code;
    QLabel* m_codeHelp;
    std::vector<Row> m_rows;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace burnboard
