/*
 * Pins the exact results of a set of global helper functions for dates, money, texts, keys,
 * colours, dialogs, folders and widgets. The pure helpers are mostly run through tables of inputs
 * and expected values, with the failing input streamed into the message. Helpers that open dialogs
 * talk to a replaceable dialog service, so a test puts its own answers in place before the call
 * and checks the return value and the recorded prompts afterwards. The widget tests use real Qt
 * controls and need a running application object, and the folder test works on the real file
 * system.
 */
#include "core/data/functions_global.h"

#include "components/ostradevdbctrls.h"
#include "platform/clientdataset.h"
#include "platform/controlbase.h"
#include "platform/datetime.h"
#include "platform/dbedit.h"

#include "platform/exceptions.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(GlobalTexts, CardDatesAndDateTexts)
{
    // Two-digit years split between 69 and 70: "1369" gives 2069 and "0270" gives 1970. A month
    // that is unreadable or above 12 becomes January, so "xx99" ends on 31 January 1999. With the
    // year digits missing, "12" counts as December 2000. The result is the last millisecond of the
    // month, so a card stays valid through its whole final day.
    const struct
    {
        const char* text;
        int year, month, day;
    } cards[] = {
        {"1369", 2069, 1, 31}, {"1205", 2005, 12, 31}, {"0270", 1970, 2, 28},
        {"0224", 2024, 2, 29}, {"xx99", 1999, 1, 31},  {"12", 2000, 12, 31},
    };
    for (const auto& c : cards)
        EXPECT_EQ(MMYYToEndOfMonth(QLatin1String(c.text)),
                  EncodeDateTime(c.year, c.month, c.day, 23, 59, 59, 999))
            << c.text;

    // Two kinds of bad input are kept apart. Text that is not eight digits gives NaN, even when it
    // is eight characters long like "29.02.24", while eight digits naming an impossible day such
    // as 30 February throw.
    EXPECT_EQ(DDMMYYYYToDate(QStringLiteral("29022024")), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(std::isnan(DDMMYYYYToDate(QStringLiteral("29.02.24"))));
    EXPECT_THROW(DDMMYYYYToDate(QStringLiteral("30022024")), EConvertError);

    const TDateTime moment = EncodeDateTime(2026, 12, 12, 9, 5, 7, 0);
    EXPECT_EQ(DateToStrKA(moment), QStringLiteral("12.12.2026"));
    EXPECT_EQ(DateToStrKA(NullDate), QStringLiteral("k.A."));
    // The flag drops the seconds; a null date gives the placeholder text instead of a time.
    EXPECT_EQ(TimeToStrKA(true, moment), QStringLiteral("09:05"));
    EXPECT_EQ(TimeToStrKA(false, moment), QStringLiteral("09:05:07"));
    EXPECT_EQ(TimeToStrKA(false, NullDate), QStringLiteral("k.A."));
    EXPECT_DOUBLE_EQ(CentToEuro(1999), 19.99);
}

TEST(GlobalTexts, AmountsRoundToTheCentWithTiesToEven)
{
    // A tie goes to the even cent: 0.125 is 12.5 cents and gives 12, 0.375 is 37.5 and gives 38.
    // Values like 0.145 and 1.005 have no exact double, yet they must still be treated as the
    // decimal ties 14.5 and 100.5, giving 14 and 100. The sign does not change the rule, so -0.125
    // gives -12.
    const struct
    {
        double euro;
        qint64 cents;
    } cases[] = {{0.125, 12},  {0.375, 38}, {12.50, 1250}, {0.135, 14},    {0.145, 14},   {0.115, 12},
                 {1.005, 100}, {0.124, 12}, {0.126, 13},   {19.999, 2000}, {-0.125, -12}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToCents(c.euro), c.cents) << c.euro;

    // Exact fractions of a cent: the same rule, without a binary float in between.
    const struct
    {
        qint64 cents, numerator, denominator, rounded;
    } fractions[] = {{10, 1, 2, 10}, {11, 1, 2, 12}, {1033, 10, 30, 1033}, {666, 20, 30, 667},
                     {0, 2, 4, 0},   {0, 3, 2, 2},   {5, -1, 2, 4},        {5, -3, 2, 4},
                     {0, 5, 10, 0},  {-1, 1, 2, 0},  {7, 0, 31, 7},        {0, 999999, 1000000, 1}};
    // The fraction is added to the cents before rounding, because evenness depends on the sum: 11
    // + 1/2 is 11.5 and gives 12, whereas rounding 1/2 alone would give 0 and leave 11. Negative
    // and improper fractions follow the same path, so 5 - 3/2 is 3.5 and gives 4.
    for (const auto& f : fractions)
        EXPECT_EQ(RoundToCents(f.cents, f.numerator, f.denominator), f.rounded)
            << f.cents << " + " << f.numerator << "/" << f.denominator;
}

TEST(GlobalTexts, WeekdayMasks)
{
    // Sunday is 2, Monday 4 and so on up to Saturday 128, so 124 = 4+8+16+32+64 is Monday to
    // Friday. The weekend names are expected for masks that also carry bit 1 (131 = 128+2+1);
    // without it, 2|128 is listed day by day. Bit 1 alone yields no text. The listed form keeps a
    // space after each day, including the last, and values outside 0 to 255 give the error text.
    const struct
    {
        int mask;
        const char* text;
    } cases[] = {
        {0, ""},
        {124, "Montag bis Freitag"},
        {131, "Wochenende"},
        {195, "Freitag bis Sonntag"},
        {4, "Mo "},
        {20, "Mo , Mi "},
        {2 | 128, "So , Sa "},
        {1, ""},
        {256, "!interner Fehler WT!"},
        {-1, "!interner Fehler WT!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekdayMaskToText(c.mask), QLatin1String(c.text)) << c.mask;
}

TEST(GlobalTexts, ListsAndSmallChecks)
{
    QString list;
    // The result is true only for the call that found the list empty. The flag chooses between ",
    // " and "," as separator, which is why "c" follows without a space.
    EXPECT_TRUE(AppendToCommaList(list, QStringLiteral("a"), true));
    EXPECT_FALSE(AppendToCommaList(list, QStringLiteral("b"), true));
    EXPECT_FALSE(AppendToCommaList(list, QStringLiteral("c"), false));
    EXPECT_EQ(list, QStringLiteral("a, b,c"));

    EXPECT_TRUE(IsBlankText(QStringLiteral(" \t\r\n")));
    EXPECT_TRUE(IsBlankText(QString()));
    EXPECT_FALSE(IsBlankText(QStringLiteral(" x ")));

    QStringList names = {QStringLiteral("Anna"), QStringLiteral("Bert"), QStringLiteral("anna")};
    // Matching ignores case but removes just the first hit, so "Anna" goes and the later "anna"
    // stays. A name that is not in the list changes nothing.
    RemoveFromStringList(names, QStringLiteral("ANNA"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Bert"), QStringLiteral("anna")}));
    RemoveFromStringList(names, QStringLiteral("Carl"));
    EXPECT_EQ(names.size(), 2);

    for (const char* valid : {"0", "1", "9", "A", "X", "S"})
        EXPECT_TRUE(IsValidStatusergaenzung(QLatin1String(valid))) << valid;
    for (const char* invalid : {"", "2", "B", "a", "x", "11"})
        EXPECT_FALSE(IsValidStatusergaenzung(QLatin1String(invalid))) << invalid;

    EXPECT_TRUE(IsBitSet(0x80000000u, 31));
    // A bit number beyond the 32-bit width must yield false; shifting a 32-bit value by 32 would
    // be undefined in C++.
    EXPECT_FALSE(IsBitSet(0xFFFFFFFFu, 32));
    EXPECT_FALSE(IsBitSet(4, 1));
}

TEST(GlobalTexts, RecordKeys)
{
    for (const char* key :
         {"RR00000001", "FR99999999", "PR00000000", "ER12345678", "VG00000042", "KN00000001"})
        EXPECT_TRUE(CheckRecordKey(QLatin1String(key))) << key;
    // A key is a known two-letter prefix followed by exactly eight digits. "RR-0000001" has the
    // right length and its tail would parse as a number, so the check has to look at each
    // character. Rejection comes as an exception, not as false, and its message quotes the key.
    for (const char* key :
         {"RX00000001", "VR00000001", "RR0000001", "RR000000001", "RR-0000001", "RR0000000A"}) {
        try {
            CheckRecordKey(QLatin1String(key));
            ADD_FAILURE() << key << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Ungültiger Key: \"") + QLatin1String(key) + QLatin1Char('"'));
        }
    }
}

TEST(GlobalTexts, FindMinMax)
{
    int minIndex = 0, maxIndex = 0;
    double minValue = 0, maxValue = 0;
    const double nan = std::nan("");
    // NaN entries are skipped but still count for the index. With only negative numbers no maximum
    // is reported: its index is -1 and its value NaN, while the call still returns true. Callers
    // therefore have to look at the index before using the value.
    EXPECT_TRUE(FindMinMax({-3, nan, -1}, minIndex, minValue, maxIndex, maxValue));
    EXPECT_EQ(minIndex, 0);
    EXPECT_EQ(minValue, -3);
    EXPECT_EQ(maxIndex, -1);
    EXPECT_TRUE(std::isnan(maxValue));

    // Among equal values the first index wins: 2 stands at 0 and 4, 5 at 1 and 3.
    FindMinMax({2, 5, nan, 5, 2}, minIndex, minValue, maxIndex, maxValue);
    EXPECT_EQ(minIndex, 0);
    EXPECT_EQ(maxIndex, 1);
    EXPECT_EQ(maxValue, 5);

    // The outputs still hold the previous call's results here, so an empty list must overwrite
    // them.
    FindMinMax({}, minIndex, minValue, maxIndex, maxValue);
    EXPECT_EQ(minIndex, -1);
    EXPECT_TRUE(std::isnan(minValue));
}

TEST(GlobalColors, MixAndLighten)
{
    // Each channel is averaged on its own and the half is cut off: (0+255)/2 gives 127 and
    // (10+31)/2 gives 20.
    EXPECT_EQ(MixColors(clBlack, clWhite), RGB(127, 127, 127));
    EXPECT_EQ(MixColors(RGB(10, 20, 30), RGB(31, 41, 51)), RGB(20, 30, 40));
    // The full amount of 255 goes only halfway to white, so a channel of 100 becomes (100+255)/2 =
    // 177.
    EXPECT_EQ(LightenColor(clBlack, 255), RGB(127, 127, 127));
    EXPECT_EQ(LightenColor(RGB(100, 0, 255), 255), RGB(177, 127, 255));
    // System colours are resolved before mixing.
    EXPECT_EQ(MixColors(clBtnFace, clBtnFace), ColorToRGB(clBtnFace));
}

TEST(GlobalUi, ConfirmDelete)
{
    ScriptedDialogs dialogs;
    // The answers are listed in the order of the four calls below. The first argument selects the
    // noun in the text and the second says whether the user may delete. Without that right a
    // notice replaces the question, and the result is false although the notice is answered with
    // OK.
    dialogs.Answer(mrYes, "Diesen Besuch löschen?")
        .Answer(mrNo, "Diese Kurszuordnung löschen?")
        .Answer(mrOk, "Sie haben nicht die nötigen Rechte um diese Kurszuordnung zu löschen!")
        .Answer(mrOk, "Sie haben nicht die nötigen Rechte um diesen Eintrag zu löschen!");
    EXPECT_TRUE(ConfirmDelete(0, true));
    EXPECT_FALSE(ConfirmDelete(4, true));
    EXPECT_FALSE(ConfirmDelete(4, false));
    EXPECT_FALSE(ConfirmDelete(3, false));
    EXPECT_EQ(dialogs.ShownDialogs().at(0).Buttons, mbYesNo);
}

// Types the code shown in the prompt, after a wrong one first.
class CodeTyper : public DialogService
{
public:
    // Counts down with each prompt and is not reset by itself, so a second run needs it set again.
    int WrongAnswers = 1;
    TModalResult OnWrongCode = mrRetry;
    QStringList Codes;
    QStringList Messages;

    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        Messages << request.Text;
        return OnWrongCode;
    }
    bool Input(TInputRequest& request) override
    {
        // The code can be read only from the prompt text, so the pattern fixes its place: four
        // digits at the very end, after a blank line.
        const QRegularExpression code(QStringLiteral("\r\n\r\nCode: (\\d{4})$"));
        const QRegularExpressionMatch match = code.match(request.Prompt);
        EXPECT_TRUE(match.hasMatch()) << qPrintable(request.Prompt);
        EXPECT_TRUE(request.Prompt.startsWith(
            QStringLiteral("Bitte bestätigen\r\ngeben Sie nachfolgenden Code ein!")));
        EXPECT_TRUE(request.Value.isEmpty());
        Codes << match.captured(1);
        // The old count is compared before it drops: starting at 1, the first prompt gets "x" and
        // the second gets the real code.
        request.Value = WrongAnswers-- > 0 ? QStringLiteral("x") : match.captured(1);
        return true;
    }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
};

TEST(GlobalUi, ConfirmByCode)
{
    CodeTyper typer;
    // The service keeps a pointer to this local object, so the previous one has to be put back
    // before the object goes out of scope.
    DialogService* previous = SetDialogService(&typer);
    EXPECT_TRUE(ConfirmByCode(QStringLiteral("Vertrag löschen"), QStringLiteral("Bitte bestätigen")));
    ASSERT_EQ(typer.Codes.size(), 2);
    // A retry must show a new code instead of repeating the one just missed.
    EXPECT_NE(typer.Codes.at(0), typer.Codes.at(1));
    EXPECT_EQ(typer.Messages, QStringList{QStringLiteral("Code nicht korrekt")});

    typer.WrongAnswers = 1;
    // Any answer other than retry is represented here by abort: the wrong code then ends the call
    // with false and no second prompt.
    typer.OnWrongCode = mrAbort;
    EXPECT_FALSE(ConfirmByCode(QStringLiteral("Vertrag löschen"), QStringLiteral("Bitte bestätigen")));
    SetDialogService(previous);

    ScriptedDialogs dialogs;
    dialogs.CancelInput("Code: ");
    EXPECT_FALSE(ConfirmByCode(QStringLiteral("Vertrag löschen"), QString()));
}

TEST(GlobalFiles, DeleteDirectoryRefusesWideTargets)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Abrechnung"));
    QDir().mkpath(folder + QStringLiteral("/unter"));
    QFile file(folder + QStringLiteral("/unter/datei.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    for (const QString& refused :
         {QString(), QStringLiteral("  "), QStringLiteral("/"), QDir::homePath(),
          QDir::homePath() + QStringLiteral("/"), QDir::homePath() + QStringLiteral("/.."),
          QDir::homePath() + QStringLiteral("/x/..")}) {
        EXPECT_FALSE(DeleteDirectory(refused)) << qPrintable(refused);
    }
    EXPECT_TRUE(QDir::home().exists());

    // A folder that does not exist counts as not deleted; an existing one goes together with its
    // subfolders and files.
    EXPECT_FALSE(DeleteDirectory(dir.filePath(QStringLiteral("fehlt"))));
    EXPECT_TRUE(DeleteDirectory(folder));
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(GlobalUi, WidgetHelpers)
{
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.addTab(first, QStringLiteral("Eins"));
    tabs.addTab(second, QStringLiteral("Zwei"));
    auto* edit = new QLineEdit(second);
    tabs.show();
    // The edit sits on the second page while the first is current, so the helper must switch the
    // tab before the control can take the focus.
    EXPECT_TRUE(ShowAndFocusControl(edit, &tabs));
    EXPECT_EQ(tabs.currentWidget(), second);

    auto* other = new QLineEdit(first);
    // Null entries in the list are skipped, so callers need not filter optional controls.
    SetControlsDisabled(true, {edit, nullptr, other});
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    SetControlsDisabled(false, {edit});
    EXPECT_TRUE(edit->isEnabled());

    // The key is changed in place, and only while the edit is empty: ü becomes Ü, but "b" after an
    // existing "A" stays small. A digit has no capital form and passes through unchanged.
    QChar key = QChar(0xFC); // ü
    CapitalizeFirstKey(edit, key);
    EXPECT_EQ(key, QChar(0xDC));
    key = QLatin1Char('b');
    edit->setText(QStringLiteral("A"));
    CapitalizeFirstKey(edit, key);
    EXPECT_EQ(key, QLatin1Char('b'));
    key = QLatin1Char('1');
    edit->clear();
    CapitalizeFirstKey(edit, key);
    EXPECT_EQ(key, QLatin1Char('1'));
}

TEST(GlobalUi, CapitalizeFirstKeyFiltersADataAwareEdit)
{
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("Name_1"), ftString, 30);
    t.CreateDataSet();
    t.AppendRecord({QString()});
    TDataSource src(&t);
    // Declared after the table and the data source, so it is destroyed before the objects it is
    // bound to.
    TDBEdit edit;
    edit.SetDataSource(&src);
    edit.SetDataField(QStringLiteral("Name_1"));
    edit.OnKeyPress = [](QObject* sender, QChar& key) {
        CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
    };
    edit.show();
    // A widget gets the keyboard focus only in the active window, so this comes before setFocus.
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    // The text is passed along with the key code because ü is outside ASCII. Only the first letter
    // may change, since the edit is no longer empty from the second key on.
    for (const QChar c : QStringLiteral("ülrich"))
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name_1")).AsString(), QStringLiteral("Ülrich"));
}

TEST(GlobalUi, PickerWeekFormatShowsIsoWeekAndWeekYear)
{
    struct Case
    {
        TDateTime date;
        const char* shown;
    };
    // Thursday 1 January 2026 lies in week 1 of 2026, although its Monday is in 2025.
    const Case cases[] = {{EncodeDate(2026, 1, 1), "KW:1 2026"},
                          {EncodeDate(2024, 12, 30), "KW:1 2025"},
                          {EncodeDate(2026, 12, 13), "KW:50 2026"},
                          {EncodeDate(2020, 12, 31), "KW:53 2020"},
                          {EncodeDate(2021, 1, 3), "KW:53 2020"}};
    for (const Case& c : cases) {
        TOstraDevDbDateTimePicker picker;
        LoadChildren(&picker);
        // The expected format already contains the week and year as digits, so the date must be
        // set before the format is built from it.
        picker.SetDateTime(c.date);
        SetPickerWeekFormat(&picker);
        EXPECT_EQ(picker.DisplayFormat(), QString::fromLatin1(c.shown));
    }
}

TEST(GlobalUi, DevMessageOnlyOnDeveloperWorkstations)
{
    // With the marker file present the message would really be shown, so the test stops here on
    // such a machine.
    ASSERT_FALSE(QFile::exists(DevMarkerFileName()));
    ScriptedDialogs dialogs; // any dialog would fail the test
    DevMessage(QStringLiteral("nur für Entwickler"));
    EXPECT_TRUE(dialogs.ShownDialogs().empty());
}

} // namespace
