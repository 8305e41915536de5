#pragma once

#include "Components.h"
#include "model/CodingApp.h"

#include <QDialog>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace burnboard {

class AppState;
class AvatarView;
class CursorAPIKeyHelpView;
class CursorKeyFields;

// The profile picture with "Choose" and "Remove".
class ProfilePictureSection : public RoundedBox {
    Q_OBJECT
public:
    static QString chooserMessage();
    explicit ProfilePictureSection(AppState& state, QWidget* parent = nullptr);
    QLabel* handleText() const { return m_handle; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* removeButton() const { return m_remove; }
    // The open file chooser, while one is shown.
    QFileDialog* chooser() const { return m_chooser; }
    void chooseAvatar();

private:
    void render();
    AppState& m_state;
    QWidget* m_person;
    AvatarView* m_avatar;
    QLabel* m_handle;
    QPushButton* m_choose;
    QPushButton* m_remove;
    QFileDialog* m_chooser = nullptr;
};

// One assistant: its switch, what detection found, how it connects and where data comes from.
class UsageSourceRow : public RoundedBox {
    Q_OBJECT
public:
    UsageSourceRow(AppState& state, CodingApp app, QWidget* parent = nullptr);
    QCheckBox* enabledSwitch() const { return m_switch; }
    QLabel* badge() const { return m_badge; }
    QLabel* explanation() const { return m_explanation; }
    QLabel* error() const { return m_error; }
    // Cursor only.
    CursorKeyFields* keyFields() const { return m_fields; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QLabel* connectedText() const { return m_connectedText; }
    CursorAPIKeyHelpView* help() const { return m_help; }

private:
    void render();
    AppState& m_state;
    CodingApp m_app;
    QCheckBox* m_switch;
    QLabel* m_badge;
    RoundedBox* m_badgeBox;
    QLabel* m_error;
    QLabel* m_explanation;
    CursorKeyFields* m_fields = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_disconnect = nullptr;
    QLabel* m_connectedText = nullptr;
    QWidget* m_connectedRow = nullptr;
    QWidget* m_keyForm = nullptr;
    CursorAPIKeyHelpView* m_help = nullptr;
};

// What detection found for one assistant.
class DetectedSourceBox : public RoundedBox {
    Q_OBJECT
public:
    DetectedSourceBox(AppState& state, CodingApp app, QWidget* parent = nullptr);
    QLabel* message() const { return m_message; }
    QStringList shownPaths() const;

private:
    void render();
    AppState& m_state;
    CodingApp m_app;
    QLabel* m_message;
    QWidget* m_paths;
};

// The settings sheet: a modal dialog over the window it was opened from.
class SettingsView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{480, 620};
    SettingsView(AppState& state, QWidget* parent = nullptr);

    QPushButton* doneButton() const { return m_done; }
    QCheckBox* demoModeSwitch() const { return m_demoMode; }
    QCheckBox* autoRefreshSwitch() const { return m_autoRefresh; }
    QCheckBox* startAtLoginSwitch() const { return m_startAtLogin; }
    QLineEdit* backendField() const { return m_backend; }
    QLabel* backendWarning() const { return m_backendWarning; }
    ProfilePictureSection* pictureSection() const { return m_picture; }
    UsageSourceRow* sourceRow(CodingApp app) const { return m_rows.at(static_cast<size_t>(app.id())); }
    DetectedSourceBox* detectedBox(CodingApp app) const { return m_boxes.at(static_cast<size_t>(app.id())); }
    // The line the sources not found here wait under, once detection has run.
    QToolButton* othersToggle() const { return m_othersToggle; }
    // Shown while this computer hosts a board.
    QWidget* hostedBoard() const { return m_hostedBoard; }
    QPushButton* stopHostingButton() const { return m_stopHosting; }
    QPushButton* resetButton() const { return m_reset; }
    class ComputersSection* computersSection() const {
        return m_computers;
    }
    // The confirmation, while shown.
    QMessageBox* resetConfirmation() const { return m_confirmation; }

private:
    void render();
    void confirmReset();
    // Found sources first; the others under one line.
    void arrangeSources();
    // Tells whether the address typed could be used (and was).
    bool applyBackend();

    AppState& m_state;
    QPushButton* m_done;
    ProfilePictureSection* m_picture;
    QCheckBox* m_demoMode;
    QCheckBox* m_autoRefresh;
    QCheckBox* m_startAtLogin;
    QLineEdit* m_backend;
    class BackendField* m_backendChecked;
    QLabel* m_backendWarning;
    std::vector<UsageSourceRow*> m_rows;
    std::vector<DetectedSourceBox*> m_boxes;
    QVBoxLayout* m_foundRows;
    QWidget* m_hostedBoard;
    QLabel* m_hostedText;
    QPushButton* m_stopHosting;
    QToolButton* m_othersToggle;
    QWidget* m_others;
    QVBoxLayout* m_otherRows;
    QPushButton* m_reset;
    class ComputersSection* m_computers;
    QMessageBox* m_confirmation = nullptr;
};

} // namespace burnboard
