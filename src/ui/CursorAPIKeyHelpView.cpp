/*
 * Builds a static help card that explains where to get a Cursor Admin API key. The constructor
 * stacks a header with a link to the dashboard, four numbered steps made from a local table, and a
 * footer with a note and a link to the documentation. The two links are kept as members for the
 * accessors; the rest belongs to the layout alone.
 */
#include "CursorAPIKeyHelpView.h"

#include "Controls.h"
#include "Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace burnboard {

// Puts the number circle on the left and the title above the detail on the right. The circle is
// aligned to the top, so it stays beside the title when the detail wraps over several lines.
CursorAPIHelpStep::CursorAPIHelpStep(const QString& number, const QString& title, const QString& detail,
                                     QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new NumberCircle(number, 18, Style::Text::caption2), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(Style::label(title, Style::Text::caption, QFont::DemiBold));
    auto* details = Style::label(detail, Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    Style::wrap(details);
    text->addWidget(details);
    // The stretch gives the text column all the width left by the circle, which is the room the
    // detail wraps in.
    row->addLayout(text, 1);
}

QUrl CursorAPIKeyHelpView::dashboardURL() { return QUrl(QStringLiteral("https://cursor.com/dashboard")); }
QUrl CursorAPIKeyHelpView::docsURL() { return QUrl(QStringLiteral("https://cursor.com/docs/account/teams/admin-api")); }

CursorAPIKeyHelpView::CursorAPIKeyHelpView(QWidget* parent)
    : RoundedBox(
          10, [](const QPalette& p) { return Style::secondary(p, 0.08); }, parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(Style::label(tr("How to find your Cursor API key"), Style::Text::caption, QFont::Bold));
    header->addStretch(1);
    m_dashboard = new LinkButton(tr("Open dashboard"), dashboardURL());
    m_dashboard->setFont(Style::font(Style::Text::caption));
    header->addWidget(m_dashboard);
    stack->addLayout(header);

    // Taken from the link's own URL, so the address in the first step can't differ from the one
    // the button opens: "cursor.com" and "/dashboard" give "cursor.com/dashboard".
    const QString dashboardAddress = dashboardURL().host() + dashboardURL().path();
    // Titles are only marked for translation here and translated in the loop below, so a new title
    // needs the same mark to be found by the translation tools. Details are translated on the
    // spot, because the first one takes the address as an argument.
    const struct {
        const char* number;
        const char* title;
        QString detail;
    } steps[] = {
        {"1", QT_TR_NOOP("Open Cursor Dashboard"),
         tr("Go to %1 and sign in with the team account that uses Cursor.").arg(dashboardAddress)},
        {"2", QT_TR_NOOP("Go to Settings -> Advanced"),
         tr("In the team dashboard, open Settings, then scroll to Advanced.")},
        {"3", QT_TR_NOOP("Create an Admin API key"),
         tr("Find Admin API Keys, click Create New API Key, name it Burnboard, and copy it immediately.")},
        {"4", QT_TR_NOOP("Paste it here"),
         tr("Admin API keys usually start with key_. "
            "Optional: add your Cursor account email to filter team usage to you.")},
    };
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    for (const auto& step : steps)
        list->addWidget(new CursorAPIHelpStep(QString::fromLatin1(step.number), tr(step.title), step.detail));
    stack->addLayout(list);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* info = new QLabel;
    info->setPixmap(Icons::symbol(QStringLiteral("info.circle"), Style::secondary(palette()), 12));
    footer->addWidget(info, 0, Qt::AlignTop);
    auto* note = Style::label(tr("Only Cursor team admins can create Admin API keys. Personal Cursor "
                                 "accounts may not have this screen."),
                              Style::Text::caption2, QFont::Normal, Style::Tone::secondary);
    Style::wrap(note);
    // The note takes the spare width and wraps, which leaves the icon at the left edge and the
    // link at the right.
    footer->addWidget(note, 1, Qt::AlignTop);
    //: Link to Cursor's documentation of its Admin API
    m_docs = new LinkButton(tr("Docs"), docsURL());
    m_docs->setFont(Style::font(Style::Text::caption2));
    footer->addWidget(m_docs, 0, Qt::AlignTop);
    stack->addLayout(footer);
}

} // namespace burnboard
