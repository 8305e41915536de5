/*
 * Feeds UsageLogParser small temporary files and folders, and checks which token figures come out,
 * how they are dated and in what order. Most of the content rules stand in one table of cases; a
 * single parameterised test writes each case to disk and reads it twice, by file and by folder.
 * The remaining tests cover what a table row cannot show: local time, identifiers, a missing path,
 * the choice of files in a folder, the order across many files and content of several megabytes.
 * Each test has its own temporary folder, so none depends on another having run.
 */
#include "logs/UsageLogParser.h"
#include "logs/UsageAdapterError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace burnboard;
using burnboard::test::TempDir;

namespace {

// Differs from every date written in the case contents, so an event dated with the file's time
// cannot be mistaken for one dated by its own text.
const QDateTime fileTime = QDateTime::fromString(QStringLiteral("2025-05-05T05:05:05Z"), Qt::ISODate);
// Earlier than any date in the tests, including the epoch itself, so the start date filters
// nothing out.
const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// Only a marker: the test swaps it for fileTime before comparing. The same smallest value in
// sinceMsecs means something else, that the case sets no start date.
constexpr qint64 MTIME = std::numeric_limits<qint64>::min(); // "dated with the file's modification time"

struct Expected {
    qint64 tokens;
    qint64 msecs; // or MTIME
};

// One file and the figures it must give. Expected events are compared by position, so they stand
// in the order the parser reports them.
struct ContentCase {
    const char* name;
    // The extension matters, since the folder pass finds the file only if the scan accepts it.
    const char* fileName;
    // A std::string rather than a C string, because one case holds zero bytes.
    std::string content;
    std::vector<Expected> expected;
    // Names of members the parser is told not to enter, whatever figures lie inside them.
    QStringList skippedMembers = {};
    qint64 sinceMsecs = std::numeric_limits<qint64>::min();
};

// GoogleTest finds this overload through the type's namespace, so it must stay beside ContentCase.
// A failure then shows the case's name instead of a dump of its bytes.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

qint64 ms(const char* isoUtc) {
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch();
}

// Balanced brackets, so nested(2) gives [[]]. The text is well-formed JSON at any depth, which
// leaves the depth alone as a reason to skip the line.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Totals and components: a positive total hides the components beside it and everything nested.
// With a total of 0 the parser looks deeper, and an inner total of 7 wins over 100 input tokens
// alongside the zero. The first total key present decides even when null: total_tokens null beside
// totalTokens 10 and input_tokens 3 gives 3. The component figures are powers of two, so 255
// proves that exactly the eight known ones were added and the unknown 256 was not.
std::vector<ContentCase> contentCases() {
    // The instant most dated cases share. Offsets are worked out from it: 03:04:05-01:30 is
    // 04:34:05 in UTC, hence t0 plus 90 minutes. Numeric dates are told apart by size: 10000000000
    // is taken as seconds, 999999999999 as milliseconds.
    const qint64 t0 = ms("2025-01-02T03:04:05Z");
    // Lines are tried first, the whole document only if they give nothing. In the pretty-printed
    // array the line with 1 ends in a comma and is not JSON by itself, while the line with 2 is,
    // so only 2 is reported. A malformed line costs just itself, but one invalid UTF-8 byte drops
    // the whole file, good lines included.
    return {
        {"NestedComponentsDatedByOuterTimestamp",
         "a.jsonl",
         "{\"timestamp\":\"2025-01-02T03:04:05Z\",\"message\":{\"usage\":{\"input_tokens\":100,\"output_tokens\":50}}}"
         "\n"
         "{\"timestamp\":\"2025-01-02T03:04:05Z\",\"message\":{\"usage\":{\"input_tokens\":100,\"output_tokens\":50}}}"
         "\n",
         {{150, t0}, {150, t0}}},
        {"FractionalSecondsFallBackToFileTime",
         "a.jsonl",
         "{\"timestamp\":\"2025-01-02T03:04:05.678Z\",\"usage\":{\"input_tokens\":100,\"output_tokens\":50}}\n",
         {{150, MTIME}}},
        {"TotalWinsOverComponents", "a.json", R"({"total_tokens":500,"input_tokens":100})", {{500, MTIME}}},
        {"ZeroTotalDescends",
         "a.json",
         R"({"total_tokens":0,"input_tokens":100,"inner":{"total_tokens":7}})",
         {{7, MTIME}}},
        {"NegativeTotalDescends", "a.json", R"({"totalTokens":-5,"inner":[{"totalTokens":9}]})", {{9, MTIME}}},
        {"NullFirstTotalKeyStillDecides",
         "a.json",
         R"({"total_tokens":null,"totalTokens":10,"input_tokens":3})",
         {{3, MTIME}}},
        {"NullFirstTotalKeyWithoutComponents", "a.json", R"({"total_tokens":null,"totalTokens":10})", {}},
        {"OuterFigureHidesNestedOne", "a.json", R"({"total_tokens":5,"inner":{"total_tokens":7}})", {{5, MTIME}}},
        {"AllEightComponentsAdded",
         "a.json",
         R"({"input_tokens":1,"output_tokens":2,"cache_creation_input_tokens":4,"cache_read_input_tokens":8,)"
         R"("prompt_tokens":16,"completion_tokens":32,"reasoning_tokens":64,"cached_tokens":128,"other_tokens":256})",
         {{255, MTIME}}},
        {"NumbersAsTextAndFractions",
         "a.jsonl",
         "{\"prompt_tokens\":\"120\"}\n{\"prompt_tokens\":12.9}\n"
         "{\"prompt_tokens\":\" 5\"}\n{\"prompt_tokens\":\"+7\"}\n",
         {{120, MTIME}, {12, MTIME}, {7, MTIME}}},
        {"BooleansAreNotFigures",
         "a.jsonl",
         "{\"total_tokens\":true,\"input_tokens\":2}\n{\"input_tokens\":true}\n",
         {{2, MTIME}}},
        {"EpochSecondsAndMilliseconds",
         "a.jsonl",
         "{\"timestamp\":1000000000,\"total_tokens\":1}\n{\"timestamp\":1000000000000,\"total_tokens\":2}\n"
         "{\"timestamp\":10000000000,\"total_tokens\":3}\n{\"timestamp\":1.5,\"total_tokens\":4}\n"
         "{\"timestamp\":\"1000000000\",\"total_tokens\":5}\n",
         {{1, 1'000'000'000'000}, {2, 1'000'000'000'000}, {3, 10'000'000'000'000}, {4, 1500}, {5, MTIME}}},
        {"DateKeysInOrderSkippingUnreadable",
         "a.jsonl",
         "{\"timestamp\":\"soon\",\"created_at\":\"2025-01-02T03:04:05Z\",\"date\":0,\"total_tokens\":1}\n"
         "{\"time\":\"2025-01-02T05:04:05+02:00\",\"createdAt\":null,\"total_tokens\":2}\n"
         "{\"date\":\"2025-01-02T03:04:05-01:30\",\"total_tokens\":3}\n",
         {{1, t0}, {2, t0}, {3, t0 + 90 * 60'000}}},
        {"NearestEnclosingDateWins",
         "a.json",
         R"({"timestamp":"2025-01-02T03:04:05Z","a":{"b":[{"total_tokens":1}],"c":{"createdAt":0,"d":{"total_tokens":2}}}})",
         {{1, t0}, {2, 0}}},
        {"StartDateIsInclusive",
         "a.jsonl",
         "{\"timestamp\":1000000000000,\"total_tokens\":1}\n{\"timestamp\":999999999999,\"total_tokens\":2}\n",
         {{1, 1'000'000'000'000}},
         {},
         1'000'000'000'000},
        {"PrettyPrintedDocumentFallsBackToWholePass",
         "a.json",
         "{\n  \"usage\": {\n    \"total_tokens\": 42\n  }\n}\n",
         {{42, MTIME}}},
        {"OneCompleteLineInsidePrettyArrayWins",
         "a.json",
         "[\n  {\"total_tokens\": 1},\n  {\"total_tokens\": 2}\n]\n",
         {{2, MTIME}}},
        {"MalformedLinesSkipped",
         "a.jsonl",
         "{\"total_tokens\":1}\n{\"total_tokens\":\nnot json\n\n42\n\"x\"\n{\"total_tokens\":2}",
         {{1, MTIME}, {2, MTIME}}},
        {"CarriageReturnLineEnds",
         "a.log",
         "{\"total_tokens\":1}\r\n{\"total_tokens\":2}\r\n",
         {{1, MTIME}, {2, MTIME}}},
        {"LinesWithoutFiguresGiveNothing", "a.jsonl", "{\"a\":1}\n{\"b\":2}\n", {}},
        {"TruncatedDocument", "a.json", R"({"usage":{"total_tokens":5)", {}},
        {"InvalidUtf8IsSkipped", "a.jsonl", "{\"total_tokens\":1,\"s\":\"\xff\xfe\"}\n{\"total_tokens\":2}\n", {}},
        {"BinaryContent", "a.txt", std::string("\x00\x01\x02\x7f\xc3\x28\n\x00", 8), {}},
        {"DeepNestingSkipsOnlyThatLine", "a.jsonl", nested(100'000) + "\n{\"total_tokens\":3}\n", {{3, MTIME}}},
        {"SumsAndHugeNumbersSaturate",
         "a.jsonl",
         "{\"total_tokens\":1e30}\n{\"total_tokens\":18446744073709551615}\n"
         "{\"input_tokens\":9223372036854775807,\"output_tokens\":5}\n"
         "{\"total_tokens\":\"99999999999999999999\",\"input_tokens\":6}\n{\"total_tokens\":"
         "123456789012345678901234567890}\n",
         {{INT64_MAX, MTIME}, {INT64_MAX, MTIME}, {INT64_MAX, MTIME}, {6, MTIME}}}, // the last literal does not parse
        {"SkippedMembersAreNotEntered",
         "a.jsonl",
         "{\"timestamp\":\"2025-01-02T03:04:05Z\",\"payload\":{\"info\":{\"total_token_usage\":{\"total_tokens\":300},"
         "\"last_token_usage\":{\"total_tokens\":100}}}}\n",
         {{100, t0}},
         {QStringLiteral("total_token_usage")}},
        {"EmptyFile", "a.jsonl", "", {}},
    };
}

// Keeps only what a case can predict; identifiers are new on each read and could never match.
std::vector<Expected> observed(const std::vector<TokenUsageEvent>& events) {
    std::vector<Expected> out;
    for (const auto& e : events)
        out.push_back({e.tokens, e.timestamp.toMSecsSinceEpoch()});
    return out;
}

} // namespace

class ParserContent : public testing::TestWithParam<ContentCase> {};

// Each case runs against the file and then against the folder holding nothing else, and both must
// give the same events.
TEST_P(ParserContent, FindsExactlyTheExpectedFigures) {
    const ContentCase& c = GetParam();
    TempDir dir;
    // The length is passed explicitly, as otherwise the copy would end at the first zero byte.
    const QString path = dir.write(QString::fromLatin1(c.fileName),
                                   QByteArray(c.content.data(), static_cast<qsizetype>(c.content.size())), fileTime);
    const UsageLogParser parser(CodingApp::codex, QStringLiteral("test logs"), c.skippedMembers);
    const QDateTime since = c.sinceMsecs == std::numeric_limits<qint64>::min()
                                ? distantPast
                                : QDateTime::fromMSecsSinceEpoch(c.sinceMsecs, Qt::UTC);
    for (const QString& target : {path, dir.path()}) {
        const auto events = parser.events(since, target);
        // A copy, because the parameter is const and the markers in it have to be replaced.
        std::vector<Expected> expected = c.expected;
        for (auto& e : expected)
            e.msecs = e.msecs == MTIME ? fileTime.toMSecsSinceEpoch() : e.msecs;
        const auto got = observed(events);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(got.size(), expected.size()) << qPrintable(target);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tokens, expected[i].tokens) << i;
            EXPECT_EQ(got[i].msecs, expected[i].msecs) << i;
        }
        for (const auto& e : events) {
            EXPECT_EQ(e.app, CodingApp::codex);
            EXPECT_EQ(e.sourceDescription, "test logs");
        }
    }
}

// GoogleTest builds test names from these, so each case name must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParserContent, testing::ValuesIn(contentCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsageLogParser, LocalTimeDateForm) {
    TempDir dir;
    const QString path = dir.write("a.json", R"({"date":"2025-01-02 03:04:05","total_tokens":1})");
    const auto events = UsageLogParser(CodingApp::codex, "x").events(distantPast, path);
    ASSERT_EQ(events.size(), 1u);
    // Text without an offset is read in the machine's zone. Building the expected value in that
    // zone lets the test pass wherever it runs.
    const QDateTime local(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::systemTimeZone());
    EXPECT_EQ(events[0].timestamp, local);
}

// Two identical lines are two events, never merged. Identifiers are random, so reading the same
// file again gives others, and callers cannot use them to recognise an event they have seen.
TEST(UsageLogParser, EventsGetFreshIds) {
    TempDir dir;
    const QString path = dir.write("a.jsonl", "{\"total_tokens\":1}\n{\"total_tokens\":1}\n");
    const UsageLogParser parser(CodingApp::claudeCode, "x");
    const auto first = parser.events(distantPast, path);
    const auto second = parser.events(distantPast, path);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].id.version(), QUuid::Random);
    EXPECT_EQ(first[0].id.variant(), QUuid::DCE);
}

TEST(UsageLogParser, MissingPathIsTheOnlyError) {
    const UsageLogParser parser(CodingApp::claudeCode, "x");
    try {
        // The dots in the path check that the message repeats it as given, not tidied up.
        parser.events(distantPast, QStringLiteral("/no/such/dir/../x"));
        FAIL() << "expected an error";
    } catch (const UsageAdapterError& error) {
        EXPECT_EQ(error.description(), "Local usage source does not exist: /no/such/dir/../x");
    }
    TempDir dir;
    // A folder that exists but holds no logs is an ordinary empty result.
    EXPECT_TRUE(parser.events(distantPast, dir.path()).empty());
}

// Extensions match in any letter case; hidden files and folders, links, pipes and oversized files
// are left out.
TEST(UsageLogParser, DirectoryScanRules) {
    TempDir dir;
    const QByteArray figure = "{\"total_tokens\":1}";
    dir.write("usage.JSONL", figure);
    dir.write("b.Log", figure);
    dir.write("sub/deeper/c.txt", figure);
    dir.write("d.json", figure);
    dir.write("notes.md", figure);
    dir.write("noextension", figure);
    dir.write(".hidden.json", figure);
    dir.write(".git/inside.json", figure);
    dir.write("pkg.app/inside.json", figure); // package-like folders are entered
    // Points at a file the scan already finds, so following it would count that figure twice. The
    // linked folder below does the same for real/e.json.
    QFile::link(dir.filePath("d.json"), dir.filePath("link.json"));
    QDir().mkpath(dir.filePath("real"));
    dir.write("real/e.json", figure);
    QFile::link(dir.filePath("real"), dir.filePath("linkdir"));
    mkfifo(dir.filePath("pipe.json").toLocal8Bit().constData(), 0600);

    // Size limit: exactly 20,000,000 bytes is scanned, one more is not.
    for (auto [name, size] : {std::pair{"max.json", UsageLogParser::maxScannedFileSize},
                              std::pair{"over.json", UsageLogParser::maxScannedFileSize + 1}}) {
        // Spaces after the object are valid JSON whitespace, so the padded file still holds one
        // figure and only its size decides.
        QByteArray content(size, ' ');
        content.replace(0, figure.size(), figure);
        dir.write(name, content);
    }

    std::vector<std::string> files = UsageLogParser::usageFiles(dir.path().toStdString());
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.substr(dir.path().size() + 1));
    // This test fixes which files are found, not their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.Log", "d.json", "max.json", "pkg.app/inside.json", "real/e.json",
                                               "sub/deeper/c.txt", "usage.JSONL"}));

    const auto events = UsageLogParser(CodingApp::claudeCode, "x").events(distantPast, dir.path());
    EXPECT_EQ(events.size(), 7u);

    // A named file is read whatever its extension and size.
    EXPECT_EQ(UsageLogParser(CodingApp::claudeCode, "x").events(distantPast, dir.filePath("notes.md")).size(), 1u);
    EXPECT_EQ(UsageLogParser(CodingApp::claudeCode, "x").events(distantPast, dir.filePath("over.json")).size(), 1u);
    // A named pipe could block forever; it contributes nothing.
    EXPECT_TRUE(UsageLogParser(CodingApp::claudeCode, "x").events(distantPast, dir.filePath("pipe.json")).empty());
}

TEST(UsageLogParser, ParallelScanKeepsFileOrder) {
    TempDir dir;
    for (int i = 1; i <= 64; ++i) {
        QByteArray lines;
        for (int j = 0; j < 50; ++j)
            lines += QByteArray("{\"total_tokens\":") + QByteArray::number(i * 1000 + j) + "}\n";
        dir.write(QStringLiteral("d%1/f%2.jsonl").arg(i % 5).arg(i), lines);
    }
    const std::vector<std::string> files = UsageLogParser::usageFiles(dir.path().toStdString());
    const auto events = UsageLogParser(CodingApp::claudeCode, "x").events(distantPast, dir.path());
    ASSERT_EQ(events.size(), 64u * 50u);
    // The list from usageFiles is the reference: file f must own events f * 50 to f * 50 + 49.
    for (size_t f = 0; f < files.size(); ++f) {
        const QString name = QString::fromStdString(files[f]).section('/', -1);
        // Takes the number between the leading letter and the dot, so f12.jsonl gives 12.
        const int i = name.mid(1, name.indexOf('.') - 1).toInt();
        for (int j = 0; j < 50; ++j)
            ASSERT_EQ(events[f * 50 + j].tokens, i * 1000 + j);
    }
}

// Files above a couple of megabytes are read in pieces; lines must not be cut at the seams.
TEST(UsageLogParser, LargeFilesGiveTheSameAnswersAsSmallOnes) {
    TempDir dir;
    QByteArray lines;
    qint64 expected = 0;
    int count = 0;
    for (int i = 0; lines.size() < 7'000'000; ++i) {
        // Lengths vary from 0 to 600 bytes, with 300,000 at every 97th line, so line ends fall at
        // uneven offsets.
        const QByteArray filler(i % 97 == 0 ? 300'000 : i % 13 * 50, 'x');
        // Each line carries a different figure above zero, so a lost or repeated line changes the
        // sum as well as the count.
        lines += "{\"note\":\"" + filler + "\",\"usage\":{\"input_tokens\":" + QByteArray::number(i + 1) + "}}\n";
        expected += i + 1;
        ++count;
    }
    const QByteArray longLine = "{\"blob\":\"" + QByteArray(5'000'000, 'y') + "\",\"total_tokens\":11}";
    // No line here is JSON by itself, so the answer needs the whole document put together.
    QByteArray pretty =
        "{\n  \"blob\": \"" + QByteArray(3'000'000, 'z') + "\",\n  \"usage\": {\n    \"total_tokens\": 5\n  }\n}\n";
    // The bad byte comes after millions of good ones and the file must still give nothing, so
    // figures already found cannot be handed out before the end is checked.
    QByteArray invalidAtEnd = lines + "{\"s\":\"\xff\"}\n";
    QByteArray oneDocument = "{\"blob\":\"" + QByteArray(3'000'000, 'w') + "\",\"total_tokens\":9}";

    const struct {
        const char* name;
        QByteArray content;
        size_t events;
        qint64 total;
    } cases[] = {
        {"many.jsonl", lines, size_t(count), expected},
        {"long-line.jsonl", lines + longLine + "\n" + lines, size_t(2 * count + 1), 2 * expected + 11},
        {"long-last-line-without-feed.log", lines + longLine, size_t(count + 1), expected + 11},
        {"pretty.json", pretty, 1, 5},
        {"invalid-at-end.jsonl", invalidAtEnd, 0, 0},
        {"one-document.json", oneDocument, 1, 9},
        {"one-document-named.jsonl", oneDocument, 1, 9},
    };
    const UsageLogParser parser(CodingApp::claudeCode, "x");
    for (const auto& c : cases) {
        const QString path = dir.write(c.name, c.content);
        const auto events = parser.events(distantPast, path);
        qint64 total = 0;
        for (const auto& e : events)
            total += e.tokens;
        EXPECT_EQ(events.size(), c.events) << c.name;
        EXPECT_EQ(total, c.total) << c.name;
    }
}
