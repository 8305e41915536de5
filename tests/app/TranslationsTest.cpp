#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Message {
    QString context, source, translation, type;
};

std::vector<Message> messages(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> found;
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"message")
            message = {context, {}, {}, {}};
        else if (xml.name() == u"source")
            message.source = xml.readElementText();
        else if (xml.name() == u"translation") {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            found.push_back(message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

QSet<QString> placeholders(const QString& text) {
    QSet<QString> found;
    static const QRegularExpression marker(QStringLiteral("%(\\d+|n)"));
    for (const QRegularExpressionMatch& match : marker.globalMatch(text))
        found << match.captured();
    return found;
}

} // namespace

// Every text has its German, finished, with the same placeholders: a missing one would show
// English in a German window, a lost %1 would drop a figure.
TEST(Translations, TheGermanTranslationIsCompleteAndKeepsEveryPlaceholder) {
    const std::vector<Message> all = messages(QStringLiteral(BURNBOARD_SOURCE_DIR "/translations/burnboard_de.ts"));
    ASSERT_GT(all.size(), 100u);
    for (const Message& m : all) {
        const std::string where = (m.context + " / " + m.source).toStdString();
        EXPECT_TRUE(m.type.isEmpty()) << "marked " << m.type.toStdString() << ": " << where;
        EXPECT_FALSE(m.translation.isEmpty()) << where;
        EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << where;
    }
}

// The built translation is in the app and answers for the texts of the .ts file.
TEST(Translations, TheAppCarriesItsGerman) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/burnboard_de.qm")));
    const std::vector<Message> all = messages(QStringLiteral(BURNBOARD_SOURCE_DIR "/translations/burnboard_de.ts"));
    ASSERT_FALSE(all.empty());
    for (const Message& m : all)
        EXPECT_EQ(german.translate(m.context.toUtf8(), m.source.toUtf8()), m.translation)
            << (m.context + " / " + m.source).toStdString();
}
