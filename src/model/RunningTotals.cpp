#include "RunningTotals.h"

#include "DecimalText.h"

#include <QJsonArray>

#include <limits>

namespace burnboard {

const RunningTotal* RunningTotals::find(const QString& store, const QString& session) const {
    const auto s = stores.find(store);
    if (s == stores.end())
        return nullptr;
    const auto it = s->second.find(session);
    return it == s->second.end() ? nullptr : &it->second;
}

void RunningTotals::observe(const QString& store, const SessionFigure& figure) {
    auto& sessions = stores[store];
    auto [it, first] = sessions.try_emplace(figure.session);
    RunningTotal& kept = it->second;
    kept.seen = figure.seen;
    if (!first && figure.tokens <= kept.total) {
        kept.total = figure.tokens;
        return;
    }
    const qint64 growth = figure.tokens - (first ? 0 : kept.total);
    kept.total = figure.tokens;
    if (growth <= 0)
        return;
    // Never before the last step: the source's clock is its own.
    const qint64 at = kept.steps.empty() ? figure.atMsecs : std::max(figure.atMsecs, kept.steps.back().atMsecs);
    if (!kept.steps.empty() && kept.steps.back().atMsecs / stepMsecs == at / stepMsecs) {
        RunningTotalStep& last = kept.steps.back();
        last.atMsecs = at;
        last.tokens = saturatingAdd(last.tokens, growth);
        return;
    }
    kept.steps.push_back({at, growth, kept.nextSerial++});
}

void RunningTotals::keepOnly(const QString& store, const std::set<QString>& present) {
    const auto s = stores.find(store);
    if (s == stores.end())
        return;
    for (auto it = s->second.begin(); it != s->second.end();) {
        if (it->second.steps.empty() && !present.count(it->first))
            it = s->second.erase(it);
        else
            ++it;
    }
    if (s->second.empty())
        stores.erase(s);
}

void RunningTotals::forgetBefore(qint64 msecs) {
    for (auto& [store, sessions] : stores)
        for (auto& [session, kept] : sessions)
            std::erase_if(kept.steps, [msecs](const RunningTotalStep& step) { return step.atMsecs < msecs; });
}

QJsonObject toJson(const RunningTotals& totals) {
    QJsonObject stores;
    for (const auto& [store, sessions] : totals.stores) {
        QJsonObject o;
        for (const auto& [session, kept] : sessions) {
            QJsonArray steps;
            for (const RunningTotalStep& step : kept.steps)
                steps.append(QJsonArray{step.atMsecs, step.tokens, static_cast<qint64>(step.serial)});
            o.insert(session, QJsonObject{{QStringLiteral("next"), static_cast<qint64>(kept.nextSerial)},
                                          {QStringLiteral("seen"), kept.seen},
                                          {QStringLiteral("steps"), steps},
                                          {QStringLiteral("total"), kept.total}});
        }
        stores.insert(store, o);
    }
    return stores;
}

namespace {
// Exact beyond 2^53 too: an update mark may be a time in nanoseconds.
bool wholeNumber(const QJsonValue& value, qint64 least, qint64& out) {
    const qint64 a = value.toInteger(-1), b = value.toInteger(-2);
    if (a != b || a < least)
        return false;
    out = a;
    return true;
}
} // namespace

RunningTotals runningTotalsFromJson(const QJsonValue& value) {
    RunningTotals totals;
    const QJsonObject stores = value.toObject();
    for (auto s = stores.begin(); s != stores.end(); ++s) {
        const QJsonObject sessions = s.value().toObject();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            const QJsonObject o = it.value().toObject();
            RunningTotal kept;
            qint64 next = 0;
            if (!wholeNumber(o.value(QStringLiteral("total")), 0, kept.total) ||
                !wholeNumber(o.value(QStringLiteral("seen")), std::numeric_limits<qint64>::min(), kept.seen) ||
                !wholeNumber(o.value(QStringLiteral("next")), 0, next) || next > std::numeric_limits<quint32>::max())
                continue;
            kept.nextSerial = static_cast<quint32>(next);
            bool whole = true;
            for (const QJsonValue& entry : o.value(QStringLiteral("steps")).toArray()) {
                const QJsonArray step = entry.toArray();
                qint64 at = 0, tokens = 0, serial = 0;
                if (step.size() != 3 || !wholeNumber(step[0], std::numeric_limits<qint64>::min(), at) ||
                    !wholeNumber(step[1], 1, tokens) || !wholeNumber(step[2], 0, serial) || serial >= next) {
                    whole = false;
                    break;
                }
                kept.steps.push_back({at, tokens, static_cast<quint32>(serial)});
            }
            if (whole)
                totals.stores[s.key()][it.key()] = std::move(kept);
        }
    }
    return totals;
}

} // namespace burnboard
