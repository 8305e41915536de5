#pragma once

#include "Components.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>

#include <QSet>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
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
    // The server the code is for, beside it, and the button that copies the code as a link
    // that names the server.
    QLabel* codeServerLabel() const { return m_codeServer; }
    QPushButton* copyCodeLinkButton() const { return m_copyLink; }
    // While a code is shown the list is asked for again this often, so the other computer
    // shows as soon as it used the code; the upload ages tick every minute.
    static constexpr std::chrono::seconds listWhileCodeShown{5};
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
    void hideCode();
    // "Last upload N min ago" as time passes, without rebuilding a row being edited.
    void ageTexts();

    AppState& m_state;
    QVBoxLayout* m_list;
    QLabel* m_empty;
    QPushButton* m_add;
    QLabel* m_code;
    QLabel* m_codeHelp;
    QLabel* m_codeServer;
    QPushButton* m_copyLink;
    QString m_codeLink;
    QTimer* m_poll;
    QTimer* m_tick;
    // The computers known when the code was shown (once the list had come): one not among
    // them used it.
    std::optional<QSet<QUuid>> m_computersBeforeCode;
    QTimer* m_codeExpiry;
    std::vector<Row> m_rows;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace burnboard
