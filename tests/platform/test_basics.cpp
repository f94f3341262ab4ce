/*
 * Checks colour conversion, Windows-1252 coding, the blanking of control characters and the
 * one-time loading of widgets, then the test setup itself. The two FixtureTest cases work as a
 * pair: either one inserts a row that the other must not find, whichever runs first. The layer
 * test writes small source trees into a temporary directory, runs a bash script on them and judges
 * by exit code and merged output. The last test reads the environment to see that settings land
 * outside the user's own configuration.
 */
#include "platform/codec.h"
#include "platform/colors.h"
#include "platform/controlbase.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

TEST(Colors, StoredValuesMapToQColor)
{
    EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(ToQColor(0xC1D3FC), QColor(0xFC, 0xD3, 0xC1)); // blue in the high byte
    EXPECT_EQ(ToQColor(clBtnFace), QColor(240, 240, 240));
    // Red goes into the low byte: 0x11 stays, 0x22 moves up 8 bits and 0x33 moves up 16, which
    // gives 0x332211.
    EXPECT_EQ(FromQColor(QColor(0x11, 0x22, 0x33)), 0x332211);
    EXPECT_EQ(StringToColor(QStringLiteral("clBtnFace")), clBtnFace);
    EXPECT_EQ(StringToColor(QStringLiteral("$00FFEECC")), 0xFFEECC);
    EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
    EXPECT_THROW(StringToColor(QStringLiteral("clNichtDa")), EConvertError);
}

TEST(Codec, Windows1252RoundTripAndReplacement)
{
    const QString text = QStringLiteral("Müller Straße € „x“ – é");
    const QByteArray bytes = ToWin1252(text);
    // The cast is needed because at() returns char; where char is signed, a plain 0xFC would never
    // equal it.
    EXPECT_EQ(bytes.at(1), char(0xFC));
    EXPECT_TRUE(bytes.contains(char(0x80))); // euro sign
    EXPECT_EQ(FromWin1252(bytes), text);
    EXPECT_EQ(ToWin1252(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(ToWin1252(QStringLiteral("Ω")), QByteArray("?"));
}

TEST(Codec, ControlCharactersBecomeBlanks)
{
    const QString in = QStringLiteral("Haupt\r\nstr.\t5") + QChar(0x01) + QChar(0x7F) + QChar(0x85) +
                       QChar(0x2028) + QStringLiteral("Müller „x“ 😀");
    // Each control character gives one blank, so CR LF becomes two and the four appended
    // characters become four; the length stays the same.
    EXPECT_EQ(BlankControlChars(in), QStringLiteral("Haupt  str. 5    Müller „x“ 😀"));
}

namespace {
class Probe : public QWidget, public TLoadable
{
public:
    using QWidget::QWidget;
    int loadedCalls = 0;
    bool parentLoadedFirst = false;

protected:
    void Loaded() override
    {
        ++loadedCalls;
        // The owner has no parent, so the cast gives null and its flag stays false; only the child
        // records anything here.
        if (auto* p = dynamic_cast<Probe*>(parentWidget()))
            parentLoadedFirst = p->IsLoadedOnce();
    }
};
} // namespace

TEST(ControlBase, LoadedOnceChildrenFirst)
{
    Probe owner;
    auto* child = new Probe(&owner);
    LoadChildren(&owner);
    // The second call must leave both counters at 1.
    LoadChildren(&owner);
    EXPECT_EQ(owner.loadedCalls, 1);
    EXPECT_EQ(child->loadedCalls, 1);
    // False means that the owner did not yet count as loaded while the child's Loaded() ran.
    EXPECT_FALSE(child->parentLoadedFirst);
}

class FixtureTest : public DbTest
{
};

TEST_F(FixtureTest, EachTestStartsEmpty)
{
    Conn().ExecSQL(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fx_probe (id INT AUTO_INCREMENT PRIMARY KEY, t VARCHAR(20))"));
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM fx_probe")).toInt(), 0);
    Conn().ExecSQL(QStringLiteral("INSERT INTO fx_probe (t) VALUES ('a')"));
    // Id 1 shows that the counter starts afresh too; deleting the rows alone would let the second
    // test get 2.
    EXPECT_EQ(Conn().LastInsertId(), 1u);
}

TEST_F(FixtureTest, EachTestStartsEmptyAgain)
{
    Conn().ExecSQL(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fx_probe (id INT AUTO_INCREMENT PRIMARY KEY, t VARCHAR(20))"));
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM fx_probe")).toInt(), 0);
    Conn().ExecSQL(QStringLiteral("INSERT INTO fx_probe (t) VALUES ('b')"));
    EXPECT_EQ(Conn().LastInsertId(), 1u);
}

namespace {

struct LayerCheck
{
    int exitCode = -1;
    QString output;
};

// Runs scripts/check-layers on a source tree of the given files (path -> content).
LayerCheck checkLayers(const QList<std::pair<QString, QString>>& files)
{
    QTemporaryDir dir;
    for (const auto& [path, content] : files) {
        // "platform/a.h" yields "platform"; the directory must exist first, as opening a QFile
        // creates none.
        QDir(dir.path()).mkpath(QFileInfo(path).path());
        QFile file(dir.filePath(path));
        if (!file.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write " << path.toStdString();
        file.write(content.toUtf8());
    }
    QProcess process;
    // Merging the channels lets the checks find a message whether the script writes it to stdout
    // or stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"),
                  {SourceDir() + QStringLiteral("/scripts/check-layers"), dir.path()});
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

} // namespace

TEST(LayerCheck, RejectsIncludesAgainstTheLayersAndAcceptsTheRest)
{
    const LayerCheck good = checkLayers({
        {QStringLiteral("platform/a.h"), QStringLiteral("#include <QString>\n#include \"b.h\"\n")},
        {QStringLiteral("core/c.cpp"),
         QStringLiteral("#include \"platform/a.h\"\n#include \"components/d.h\"\n")},
        {QStringLiteral("checkin/e.cpp"),
         QStringLiteral("#include \"contracts/f.h\"\n#include <devices/g.h>\n")},
        {QStringLiteral("app/main.cpp"),
         QStringLiteral("#include \"billing/h.h\"\n#include \"calendar/i.h\"\n")},
    });
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();

    // One forbidden include per entry, also written with blanks around the hash, in angle brackets
    // or through "../".
    const struct
    {
        const char* file;
        const char* include;
    } upward[] = {
        {"platform/a.cpp", "#include \"core/dm.h\""},
        {"components/b.h", "  #  include <core/frame_default.h>"},
        {"core/c.cpp", "#include \"../customers/kunde.h\""},
        {"prescriptions/d.cpp", "#include \"contracts/vertrag.h\""}, // siblings stay apart
        {"devices/e.cpp", "#include \"checkin/checkinout.h\""},
        {"billing/f.cpp", "#include \"calendar/kalender.h\""},
    };
    for (const auto& u : upward) {
        // Each include gets a tree of its own, so a missed one cannot hide behind another's exit
        // code.
        const LayerCheck bad =
            checkLayers({{QString::fromUtf8(u.file), QString::fromUtf8(u.include) + u'\n'}});
        EXPECT_EQ(bad.exitCode, 1) << u.file << ": " << u.include;
        EXPECT_TRUE(bad.output.contains(QStringLiteral("layer violation: src/") + QString::fromUtf8(u.file)))
            << bad.output.toStdString();
    }
}

TEST(TestRun, SettingsStayInsideTheRun)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With an empty value the last check would only ask for a leading slash, which any absolute
    // path has.
    ASSERT_FALSE(config.isEmpty());
    EXPECT_FALSE(config.startsWith(QDir::homePath() + QStringLiteral("/.config")));
    EXPECT_TRUE(RegistryFileName().startsWith(config + u'/')) << RegistryFileName().toStdString();
}
