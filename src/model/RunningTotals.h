#pragma once

#include <QJsonObject>
#include <QString>

#include <map>
#include <set>
#include <vector>

namespace burnboard {

// What a session grew by between two reads.
struct RunningTotalStep {
    qint64 atMsecs = 0;
    qint64 tokens = 0;
    quint32 serial = 0; // names the step: a session's steps never share one

    bool operator==(const RunningTotalStep&) const = default;
};

// A session of an assistant that keeps only a running total of its tokens, as last read.
struct RunningTotal {
    qint64 total = 0;
    // The source's mark of the version read (an update time): while it stays, the session is
    // not read again.
    qint64 seen = 0;
    quint32 nextSerial = 0;
    std::vector<RunningTotalStep> steps; // the recent growth, oldest first

    bool operator==(const RunningTotal&) const = default;
};

// A session's running total as read now.
struct SessionFigure {
    QString session;
    qint64 tokens = 0;
    qint64 atMsecs = 0; // when the source last changed it
    qint64 seen = 0;
};

// The sessions of one assistant's stores (a database, a folder: by native path). A session's
// growth between two reads is what it spent, dated when the source last changed it; a session
// seen for the first time spent all of it then. The steps are kept, so that every read hands
// out the same events under the same names, and a read whose events were dropped (the source
// turned off meanwhile) loses nothing.
class RunningTotals {
public:
    // Growth seen within one such span is one step. Every time zone's offset is a multiple
    // of it, so a step never straddles a day anywhere.
    static constexpr qint64 stepMsecs = 15 * 60 * 1000;

    const RunningTotal* find(const QString& store, const QString& session) const;
    // Takes a session's figure as read now. A figure that fell (a count started again) is the
    // new base: what was spent stays spent.
    void observe(const QString& store, const SessionFigure& figure);
    // `present` is every session `store` holds now: one gone with no step left is forgotten.
    void keepOnly(const QString& store, const std::set<QString>& present);
    // Steps before `msecs` are no longer handed out; they stay part of the totals.
    void forgetBefore(qint64 msecs);

    std::map<QString, std::map<QString, RunningTotal>> stores;

    bool operator==(const RunningTotals&) const = default;
};

QJsonObject toJson(const RunningTotals& totals);
// What cannot be read is left out: the worst it costs is a session counted again from zero.
RunningTotals runningTotalsFromJson(const QJsonValue& value);

} // namespace burnboard
