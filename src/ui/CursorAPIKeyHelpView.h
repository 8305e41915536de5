#pragma once

#include "Components.h"

#include <QUrl>

namespace burnboard {

class LinkButton;

// One numbered step of the key help; the detail wraps, never cut.
class CursorAPIHelpStep : public QWidget {
    Q_OBJECT
public:
    CursorAPIHelpStep(const QString& number, const QString& title, const QString& detail, QWidget* parent = nullptr);
};

// Where a team admin finds a Cursor Admin API key, in four steps, with links.
class CursorAPIKeyHelpView : public RoundedBox {
    Q_OBJECT
public:
    static QUrl dashboardURL();
    static QUrl docsURL();
    explicit CursorAPIKeyHelpView(QWidget* parent = nullptr);
    LinkButton* dashboardLink() const { return m_dashboard; }
    LinkButton* docsLink() const { return m_docs; }

private:
    LinkButton* m_dashboard;
    LinkButton* m_docs;
};

} // namespace burnboard
