/*
 * Turns the program's arguments into a Command that says which mode to run and carries its report
 * options, link or error text. parse() looks for the fixture check first, then for a command word
 * right after the program name, and otherwise reads the options of the app itself. Nothing is
 * printed here: a mistake comes back as Mode::error with its message, and the caller prints it.
 * Reading stops at the first mistake or request for help.
 */
#include "CommandLine.h"

namespace burnboard::CommandLine {

namespace {

// Qt's own options: those followed by a value, and those that stand alone. A session manager
// restarts the app with -session.
const QStringList qtOptionsWithValue{
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-name",          "-title"};
// An option that takes a value must not go in this list: its value would then be read as the link.
const QStringList qtOptions{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

Command failed(const QString& error) {
    Command command;
    command.mode = Mode::error;
    command.error = error;
    return command;
}

// Letter case does not matter, but the whole name has to match; anything else gives nullopt.
std::optional<Timeframe> timeframeNamed(const QString& name) {
    for (Timeframe timeframe : allTimeframes) {
        if (name.compare(rawValue(timeframe), Qt::CaseInsensitive) == 0)
            return timeframe;
    }
    return std::nullopt;
}

// Options apply from left to right and the last one wins: "--json --csv" gives CSV. A mistake
// before --help is reported instead of the help.
Command parseReport(const QStringList& arguments) {
    Command command;
    command.mode = Mode::report;
    ReportOptions& options = command.report;
    // Starts after the program name and the word "report".
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // "--name value" and "--name=value" both.
        QString name = option, value;
        bool inline_ = false;
        // Splits at the first equals sign: "--since=2026-12-01" gives the name "--since" and the
        // value "2026-12-01". An argument without one gives -1 and stays whole.
        if (const qsizetype equals = option.indexOf(QLatin1Char('='));
            option.startsWith(QLatin1String("--")) && equals > 0) {
            name = option.left(equals);
            value = option.mid(equals + 1);
            inline_ = true;
        }
        // Taking the next argument moves i on, so the loop does not read the value again as an
        // option. It is taken whatever it looks like: in "--period --json" the value is "--json",
        // which is then refused as a period. Nullopt means that the arguments ended.
        const auto takeValue = [&]() -> std::optional<QString> {
            if (inline_)
                return value;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Takes no value, so "--json=x" falls through to the unknown option error.
        if (name == QLatin1String("--json") && !inline_) {
            options.format = ReportOptions::Format::json;
        } else if (name == QLatin1String("--csv") && !inline_) {
            options.format = ReportOptions::Format::csv;
        } else if (name == QLatin1String("--period")) {
            const std::optional<QString> text = takeValue();
            // A missing value and an unknown name both end as nullopt and share one error, so a
            // period left unset can only mean that the option was not given.
            options.period = text ? timeframeNamed(*text) : std::nullopt;
            if (!options.period)
                return failed(QStringLiteral("burnboard report: --period takes today, week or month"));
        } else if (name == QLatin1String("--by")) {
            const std::optional<QString> text = takeValue();
            // An empty optional equals no string, so a missing value reaches the error below.
            if (text == QLatin1String("assistant"))
                options.by = ReportOptions::By::assistant;
            else if (text == QLatin1String("day"))
                options.by = ReportOptions::By::day;
            else
                return failed(QStringLiteral("burnboard report: --by takes assistant or day"));
        } else if (name == QLatin1String("--since")) {
            const std::optional<QString> text = takeValue();
            // A default QDate is invalid, so one check covers a missing value, a malformed one and
            // a day that does not exist, such as 2026-02-30.
            const QDate day = text ? QDate::fromString(*text, Qt::ISODate) : QDate();
            if (!day.isValid())
                return failed(QStringLiteral("burnboard report: --since takes a day such as 2026-12-01"));
            options.since = day;
            options.by = ReportOptions::By::day;
        } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            // A fresh Command, so the report options read so far are dropped.
            Command help;
            help.mode = Mode::help;
            return help;
        } else {
            return failed(QStringLiteral("burnboard report: unknown option %1").arg(option));
        }
    }
    return command;
}

} // namespace

Command parse(const QStringList& arguments) {
    // Found at any position and ahead of everything else; the check is handed the full argument
    // list by the caller.
    if (arguments.contains(QLatin1String("--usage-fixture"))) {
        Command command;
        command.mode = Mode::fixtureCheck;
        return command;
    }
    // Counts as a command only in this position; further on, the same word would be taken as a
    // link.
    if (arguments.size() > 1 && arguments[1] == QLatin1String("report"))
        return parseReport(arguments);
    if (arguments.size() > 1 && arguments[1] == QLatin1String("statusline")) {
        // Nothing may follow this command, so even --help is an error here.
        if (arguments.size() > 2)
            return failed(QStringLiteral("burnboard statusline: unknown option %1").arg(arguments[2]));
        Command command;
        command.mode = Mode::statusline;
        return command;
    }
    Command command;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            command.mode = Mode::help;
            return command;
        }
        if (argument == QLatin1String("--version")) {
            command.mode = Mode::version;
            return command;
        }
        if (qtOptionsWithValue.contains(argument)) {
            // Steps over the value too: in "-session abc", "abc" must not become the link. If the
            // value is missing, the loop simply ends.
            ++i;
            continue;
        }
        if (qtOptions.contains(argument) || argument.startsWith(QLatin1String("-qmljsdebugger=")))
            continue;
        // Comes after the Qt lists, whose options start with a dash as well.
        if (argument.startsWith(QLatin1Char('-')))
            return failed(QStringLiteral("burnboard: unknown option %1").arg(argument));
        // Not checked here: AppDelegate::openLink() parses it and explains a bad one. Of several,
        // the last is kept.
        command.link = argument;
    }
    return command;
}

QString helpText() {
    // Written by hand, so a change to the options in parse() or parseReport() has to be made here
    // too.
    return QStringLiteral("Usage: burnboard [LINK]\n"
                          "       burnboard report [--period today|week|month] [--by assistant|day] [--since DAY]\n"
                          "                        [--json | --csv]\n"
                          "       burnboard statusline\n"
                          "\n"
                          "A private leaderboard of AI-coding token usage among friends.\n"
                          "\n"
                          "Without a command, starts the tray app (or shows the window of the one running);\n"
                          "LINK is an invitation (burnboard://join?...) to open.\n"
                          "\n"
                          "Commands:\n"
                          "  report      this computer's usage per assistant for Today, Week and Month, read\n"
                          "              from the assistants' files; no display needed\n"
                          "    --period  one timeframe only\n"
                          "    --by day  a line per day and assistant (this month)\n"
                          "    --since   by day, from that day on (YYYY-MM-DD)\n"
                          "    --json    for scripts; --csv for spreadsheets\n"
                          "  statusline  one short line for shell prompts: today's total, the top assistant\n"
                          "              and your place among friends on the last board the app kept\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help  show this help\n"
                          "  --version   show the version\n"
                          "\n"
                          "See burnboard(1).");
}

// BURNBOARD_VERSION has to be a string literal, as it is joined to the name at compile time.
QString versionText() { return QStringLiteral("burnboard " BURNBOARD_VERSION); }

} // namespace burnboard::CommandLine
