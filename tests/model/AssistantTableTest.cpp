#include "model/CodingApp.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace burnboard;

// What a newcomer's description must hold for the rest of the app to work from it alone.
TEST(AssistantTable, EveryDescriptionIsCompleteAndItsOwn) {
    QSet<QString> names;
    for (CodingApp app : allCodingApps) {
        const Assistant& a = *app.description();
        const QString name = a.name.toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(CodingApp::isName(a.name));
        EXPECT_LE(a.name.size(), CodingApp::maxNameLength);
        EXPECT_EQ(CodingApp::named(a.name), app) << "a name finds the assistant at its place";
        EXPECT_FALSE(names.contains(name.toLower())) << "names differ, also in case";
        names << name.toLower();
        EXPECT_FALSE(a.shortName.isEmpty());
        EXPECT_LE(a.shortName.size(), a.name.size());
        for (const char* text : {a.explanation, a.found, a.notFound})
            EXPECT_GT(qstrlen(text), 0u);

        // Read one way: through an API, or from files with one reader.
        const AssistantReading& r = a.reading;
        const int readers = int(r.throughApi) + int(r.format != LogFormat::none || r.openCodeStore) +
                            int(r.runningStore != RunningTotalStore::none);
        EXPECT_EQ(readers, 1);
        if (!r.throughApi) {
            EXPECT_TRUE(a.files.candidates && a.files.logFolders && a.files.read);
            EXPECT_TRUE(r.format != LogFormat::none || r.runningStore != RunningTotalStore::none || r.openCodeStore);
        }
    }
}

// Released names never change, nor their places: documents and servers hold them.
TEST(AssistantTable, ReleasedNamesKeepTheirPlaces) {
    const char* const released[] = {"Cursor",      "Claude Code", "Codex",         "Gemini CLI", "OpenCode",
                                    "Copilot CLI", "Amp",         "Qwen Code",     "Kimi CLI",   "Cline",
                                    "Roo Code",    "Kilo Code",   "Factory Droid", "Zed",        "Goose"};
    for (int id = 0; id < int(std::size(released)); ++id)
        EXPECT_EQ(rawValue(allCodingApps[size_t(id)]), released[id]);
}
