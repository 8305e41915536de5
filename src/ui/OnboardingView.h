#pragma once

#include "model/CodingApp.h"

#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace burnboard {

class AppState;
class BackendField;
class CursorKeyFields;

// The first screen: pick a handle, choose the assistants, optionally connect a Cursor
// key, set demo mode, then "Start Tracking".
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingView(AppState& state, QWidget* parent = nullptr);

    QLineEdit* handleField() const { return m_handle; }
    QLabel* handlePreviewLabel() const { return m_handlePreview; }
    QLineEdit* inviteLinkField() const { return m_inviteLink; }
    // "Joining @handle on <host>", or why the link cannot be used; hidden without a link.
    QLabel* joinLabel() const { return m_join; }
    // Shown when the invitation's server did not answer: moves there all the same.
    QCheckBox* joinAnywaySwitch() const { return m_joinAnyway; }
    // "Use another server", collapsed at first, and the address it opens.
    QToolButton* otherServerToggle() const { return m_otherServerToggle; }
    BackendField* otherServerField() const { return m_otherServer; }
    // Said when the data of an earlier start could not be read; hidden otherwise.
    QLabel* setAsideNotice() const { return m_setAside; }
    QPushButton* startButton() const { return m_start; }
    // "I already have a profile", collapsed at first, and the code it opens.
    QToolButton* haveProfileToggle() const { return m_haveProfileToggle; }
    QLineEdit* transferCodeField() const { return m_transferCode; }
    QPushButton* useProfileButton() const { return m_useProfile; }
    // Why the code did not bring the profile; hidden otherwise.
    QLabel* transferProblemLabel() const { return m_transferProblem; }
    QCheckBox* demoModeSwitch() const { return m_demoMode; }
    QCheckBox* appSwitch(CodingApp app) const { return m_appSwitches.at(app); }
    // "found on this computer" beside a switch.
    QLabel* foundMark(CodingApp app) const { return m_foundMarks.at(app); }
    // The line the assistants not found here wait under.
    QToolButton* otherAppsToggle() const { return m_otherAppsToggle; }
    CursorKeyFields* cursorFields() const { return m_cursorFields; }
    QWidget* cursorConnectedLabel() const { return m_cursorConnected; }

    void startTracking();
    // Brings the profile of another computer with the code typed.
    void useExistingProfile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void demoOffWhenUsageIsThere();
    void render();
    void inviteLinkEdited();
    void showPendingJoin();
    void updateStart();
    // Where a bare code points and the profile registers: the server typed here when open.
    // The server a bare invite code is for: the one typed here, else the app's; none when
    // neither is there.
    std::optional<QString> chosenServer() const;
    // "Use another server" is open with an address that cannot be used.
    bool otherServerUnusable() const;
    void arrangeSwitches();

    AppState& m_state;
    QLabel* m_handlePreview;
    QLineEdit* m_handle;
    QLineEdit* m_inviteLink;
    QLabel* m_join;
    QCheckBox* m_joinAnyway;
    QToolButton* m_otherServerToggle;
    BackendField* m_otherServer;
    QLabel* m_setAside;
    QToolButton* m_haveProfileToggle;
    QWidget* m_haveProfile;
    QLineEdit* m_transferCode;
    QPushButton* m_useProfile;
    QLabel* m_transferProblem;
    QString m_linkError;
    std::map<CodingApp, QCheckBox*> m_appSwitches;
    std::map<CodingApp, QWidget*> m_appRows;
    std::map<CodingApp, QLabel*> m_foundMarks;
    QVBoxLayout* m_foundSwitches;
    QToolButton* m_otherAppsToggle;
    QWidget* m_otherApps;
    QVBoxLayout* m_otherSwitches;
    QWidget* m_cursorSection;
    QWidget* m_cursorConnected;
    QWidget* m_cursorForm;
    CursorKeyFields* m_cursorFields;
    QCheckBox* m_demoMode;
    QPushButton* m_start;
    bool m_appeared = false;
    bool m_demoChosen = false; // the user set the demo switch: it stays as they set it
};

} // namespace burnboard
