// A text limited to a length keeps whole characters, counted as a text column counts them: an
// emoji is one character of the column and two UTF-16 units of the edit.
#include "platform/adoquery.h"
#include "platform/datasource.h"
#include "platform/dbedit.h"
#include "platform/textcut.h"
#include "support/dbfixture.h"
#include "support/printers.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
const QString Emoji2 = QString::fromUtf8("\xF0\x9F\x8C\xBB"); // U+1F33B
const QString HighHalf = Emoji.left(1);

} // namespace

TEST(TextCut, CutsToCharactersAsAColumnCountsThemNeverInsideAPair)
{
    EXPECT_EQ(CharacterCount(QStringLiteral("ab") + Emoji + HighHalf), 4);
    const struct
    {
        const char* name;
        QString text;
        int count;
        int cursor;
        QString cut;
        int cutCursor;
    } cases[] = {
        {"an emoji as the last character", QStringLiteral("abcd") + Emoji, 5, 6,
         QStringLiteral("abcd") + Emoji, 6},
        {"an emoji typed beyond the limit", QStringLiteral("abcde") + Emoji, 5, 7, QStringLiteral("abcde"),
         5},
        // What QLineEdit's own limit of units leaves of an emoji typed at its end.
        {"half of a pair", QStringLiteral("abcd") + HighHalf, 5, 5, QStringLiteral("abcd"), 4},
        {"a letter typed after an emoji in the middle", QStringLiteral("ab") + Emoji + QStringLiteral("xcd"),
         5, 5, QStringLiteral("ab") + Emoji + QStringLiteral("cd"), 4},
        {"a pasted pair of emoji in the middle", QStringLiteral("ab") + Emoji + Emoji2 + QStringLiteral("cd"),
         5, 6, QStringLiteral("ab") + Emoji + QStringLiteral("cd"), 4},
        {"too long a value, cut from its end", Emoji + Emoji2 + Emoji, 2, 0, Emoji + Emoji2, 0},
        {"no limit but half a pair", QStringLiteral("a") + HighHalf + QStringLiteral("b"), 10, 3,
         QStringLiteral("ab"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cursor = c.cursor;
        EXPECT_EQ(CutToCharacters(c.text, c.count, cursor), c.cut);
        EXPECT_EQ(cursor, c.cutCursor);
    }
}

namespace {

// A remark of five characters at most, in an edit and in a memo, stored through the program's
// UTF-8 connection.
class TextCutDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS t_bemerkung (id INT PRIMARY KEY, kurz "
                                      "VARCHAR(5) NOT NULL, notiz VARCHAR(5) NOT NULL) ENGINE=InnoDB "
                                      "DEFAULT CHARSET=utf8mb4"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_bemerkung"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_bemerkung VALUES (1, '', '')"));
        q.SQL.Add(QStringLiteral("SELECT id, kurz, notiz FROM t_bemerkung"));
        q.Open();
        new QVBoxLayout(&window);
        edit = new TDBEdit;
        memo = new TDBMemo;
        other = new QLineEdit;
        for (QWidget* w : std::initializer_list<QWidget*>{edit, memo, other})
            window.layout()->addWidget(w);
        edit->SetDataSource(&src);
        edit->SetDataField(QStringLiteral("kurz"));
        memo->SetDataSource(&src);
        memo->SetDataField(QStringLiteral("notiz"));
        memo->MaxLength = 5;
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Keys as a keyboard sends them: a character beyond the basic plane comes as one key.
    static void type(QWidget* w, const QString& text)
    {
        w->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
    }
    static void paste(QWidget* w, const QString& text)
    {
        w->setFocus(Qt::TabFocusReason);
        QApplication::clipboard()->setText(text);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    }
    QString stored(const char* column)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT %1 FROM t_bemerkung WHERE id = 1").arg(QLatin1String(column)))
            .toString();
    }

    TADOQuery q{&Conn()};
    TDataSource src{&q};
    QWidget window;
    TDBEdit* edit = nullptr;
    TDBMemo* memo = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

// An emoji typed or pasted across the limit is taken whole while it fits and refused whole
// beyond it; what is stored reads back as the characters the user saw.
TEST_F(TextCutDbTest, AnEmojiAcrossTheLimitIsStoredWholeOrNotAtAll)
{
    const struct
    {
        const char* name;
        QString typed;
        QString pasted;
        QString shown;
    } cases[] = {
        {"typed as the fifth character", QStringLiteral("abcd") + Emoji + Emoji2 + QStringLiteral("x"),
         QString(), QStringLiteral("abcd") + Emoji},
        // Four emoji and a letter fill all but one of the edit's ten units: half of the next fits.
        {"typed where only half of it fits the units",
         QStringLiteral("a") + Emoji + Emoji + Emoji + Emoji + Emoji2, QString(),
         QStringLiteral("a") + Emoji + Emoji + Emoji + Emoji},
        {"pasted across the limit", QStringLiteral("abc"), Emoji + Emoji2 + Emoji,
         QStringLiteral("abc") + Emoji + Emoji2},
        {"pasted beside the limit", QStringLiteral("abcd"), Emoji2 + QStringLiteral("e"),
         QStringLiteral("abcd") + Emoji2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (QWidget* w : std::initializer_list<QWidget*>{edit, memo}) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w, Qt::Key_Delete);
            type(w, c.typed);
            if (!c.pasted.isEmpty())
                paste(w, c.pasted);
        }
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(memo->Text(), c.shown);
        other->setFocus(Qt::TabFocusReason);
        q.Post();
        EXPECT_EQ(stored("kurz"), c.shown);
        EXPECT_EQ(stored("notiz"), c.shown);
    }
}
