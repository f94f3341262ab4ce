#include "customers/record/kundenpages.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"

#include <QLabel>
#include <QWidget>

namespace {

// A prescription page as the prescription module will register one.
class FakeRezeptPage : public TKundeRezeptPage
{
public:
    FakeRezeptPage(TKundenRecordHost& record, int kind) : Record(record), Kind(kind) {}
    QWidget* PageWidget() override { return &widget; }
    TADOQuery* ADOQuery_Rezept() override { return nullptr; }
    TDataSet* ClientDataSet_Rezeptverlauf() override { return nullptr; }
    QLabel* Label_Title_Rezept() override { return &title; }
    QLabel* Label_Subtitle_Rezept() override { return &subtitle; }
    void SelectFirstTab() override {}
    bool Load_Rezept(const QString&, const QString&, int, const QString&) override { return true; }
    bool Save_Rezept() override { return true; }
    void Cancel_Rezept() override {}
    void SetDefaultRezeptData() override {}
    void Load_Rezeptverlauf(int, const QString&) override {}
    TColor RezeptElementsColor() const override { return TColor(0xC1D3FC); }
    bool HasPendingChanges() override { return false; }
    // What the page does when its own data change.
    void Changed()
    {
        if (!OnInternalChangeData)
            Record.SetDataChangedSubframe();
    }

    TKundenRecordHost& Record;
    int Kind;
    QWidget widget;
    QLabel title, subtitle;
};

} // namespace

// Page classes are found by kind and form version; physiotherapy and occupational therapy have
// one class whatever the version, Rehasport and Funktionstraining one per form.
TEST_F(RecordTest, PageFactoryChoosesTheClassByKindAndFormVersion)
{
    const auto factory = [](TKundenRecordHost& record, int kind) -> TKundeRezeptPage* {
        return new FakeRezeptPage(record, kind);
    };
    RegisterRezeptPage(3, 0, QStringLiteral("TFRAME_Rezept_ERGO_PHYSIO"), factory);
    RegisterRezeptPage(5, 0, QStringLiteral("TFRAME_Rezept_ERGO_PHYSIO"), factory);
    RegisterRezeptPage(1, 2, QStringLiteral("TFRAME_Rezept_REHA_FUNKTION_2011"), factory);
    const struct
    {
        int kind, form;
        const char* cls;
    } cases[] = {{3, 0, "TFRAME_Rezept_ERGO_PHYSIO"}, {5, 2, "TFRAME_Rezept_ERGO_PHYSIO"},
                 {1, 2, "TFRAME_Rezept_REHA_FUNKTION_2011"}, {1, 1, ""}, {2, 0, ""}, {4, 0, ""}};
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.form));
        EXPECT_EQ(RezeptPageClassName(c.kind, c.form), QString::fromLatin1(c.cls));
        std::unique_ptr<TKundeRezeptPage> page(CreateRezeptPage(*record, c.kind, c.form));
        EXPECT_EQ(page != nullptr, *c.cls != 0);
    }

    // A page reports its changes to the record, except while it changes its own data.
    std::unique_ptr<TKundeRezeptPage> page(CreateRezeptPage(*record, 1, 2));
    auto& fake = static_cast<FakeRezeptPage&>(*page);
    EXPECT_EQ(fake.Record.KundeName_2(), QStringLiteral("Mann"));
    fake.OnInternalChangeData = true;
    fake.Changed();
    EXPECT_FALSE(record->FDataChangedValue());
    fake.OnInternalChangeData = false;
    fake.Changed();
    EXPECT_TRUE(record->FDataChangedValue());
    record->Action_Cancel_Kunde_MasterDetailDataExecute();
    EXPECT_FALSE(record->FDataChangedValue());
    for (auto [kind, form] : {std::pair{3, 0}, {5, 0}, {1, 2}})
        UnRegisterRezeptPage(kind, form);
}

// The main window's three-argument form loads the customer of the active location and checks
// the given key; a key of no prescription or contract opens no page and keeps the result.
TEST_F(RecordTest, MainWindowOpensTheRecordWithAServiceKey)
{
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("KN00000001")));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->acceptDrops());
    // A prescription that is not stored has no page to show.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Diese Verordnung kann nicht angezeigt werden");
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("RR00000001")));
    dialogs.VerifyAllUsed();
    EXPECT_THROW(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("XX1")), Exception);
}
