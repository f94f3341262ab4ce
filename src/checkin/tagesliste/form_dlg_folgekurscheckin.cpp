#include "checkin/tagesliste/form_dlg_folgekurscheckin.h"

#include "checkin/courses/kurswidgets.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/recordwriters.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TForm_DLG_FolgekursCheckIn::TForm_DLG_FolgekursCheckIn(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("Form_DLG_FolgekursCheckIn"));
    setWindowTitle(QStringLiteral("Folgekurs CheckIn"));
    resize(560, 360);
    ADOQuery_FolgeKurs.SetConnection(DMConnection());
    ADOQuery_FolgeKurs.LockType = ltReadOnly;
    DataSetProvider_FolgeKurs.DataSet = &ADOQuery_FolgeKurs;
    DataSetProvider_FolgeKurs.BeforeUpdateRecord = [](TDataSetProvider&, TDataSet&, TDataSet&, TUpdateKind,
                                                      bool& applied) { applied = true; };
    ClientDataSet_FolgeKurs.SetProvider(&DataSetProvider_FolgeKurs);
    DataSource_FolgeKurs.SetDataSet(&ClientDataSet_FolgeKurs);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_FolgeKurs = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_FolgeKurs"));
    grid->SetDataSource(&DataSource_FolgeKurs);
    grid->SetReadOnly(true);
    TOstraDevColumn* sel = grid->Columns().Add(QStringLiteral("SEL"), QStringLiteral("CheckIn"), 50);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 200)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("Kursbeginn"), QStringLiteral("Kursbeginn"), 120);
    grid->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    grid->OnCellsClick = [this](TOstraDevDbGrid* s) {
        if (s->SelectedColumn() && s->SelectedColumn()->FieldName() == QLatin1String("SEL"))
            ToggleSel();
    };
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_CheckIn = AddDialogButton(this, buttons, "Button_CheckIn", QStringLiteral("CheckIn im Folgekurs"),
                                     QStringLiteral("Die markierten Teilnehmer im Folgekurs einchecken"));
    Button_Abbrechen =
        AddDialogButton(this, buttons, "Button_Abbrechen", QStringLiteral("Abbrechen"), QString());
    connect(Button_CheckIn, &QPushButton::clicked, this, [this] {
        CheckInImFolgekurs();
        accept();
    });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

bool TForm_DLG_FolgekursCheckIn::GetFolgekursKursteilnehmer(const QString& IDs, int SID, TDateTime Kursdatum,
                                                            TDateTime Kurszeit1)
{
    Q_UNUSED(IDs);
    if (!DMConnection())
        return false;
    const int minute = int(std::lround(TimeOf(Kurszeit1) * 1440.0));
    ClientDataSet_FolgeKurs.Close();
    ADOQuery_FolgeKurs.Close();
    ADOQuery_FolgeKurs.SQL.Assign({FolgekursSQL(SID, DateOf(Kursdatum), minute)});
    ClientDataSet_FolgeKurs.Open();
    return ClientDataSet_FolgeKurs.Active();
}

void TForm_DLG_FolgekursCheckIn::ToggleSel()
{
    TClientDataSet& cds = ClientDataSet_FolgeKurs;
    if (!cds.Active() || cds.IsEmpty())
        return;
    cds.Edit();
    TField& sel = cds.FieldByName(QStringLiteral("SEL"));
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    cds.Post();
    OstraDevDbGrid_FolgeKurs->Invalidate();
}

int TForm_DLG_FolgekursCheckIn::CheckInImFolgekurs()
{
    TClientDataSet& cds = ClientDataSet_FolgeKurs;
    TConnection* conn = DMConnection();
    if (!cds.Active() || !conn)
        return 0;
    int done = 0;
    for (int row = 0; row < cds.RecordCount(); ++row) {
        if (cds.RowValue(row, cds.FieldByName(QStringLiteral("SEL"))).toInt() != 1)
            continue;
        const QString rkv = cds.RowValue(row, cds.FieldByName(QStringLiteral("RKV_ID"))).toString();
        const int standort = cds.RowValue(row, cds.FieldByName(QStringLiteral("Standort_ID"))).toInt();
        const QString serie = cds.RowValue(row, cds.FieldByName(QStringLiteral("Serien_ID"))).toString();
        const TDateTime beginn =
            VariantToDateTime(cds.RowValue(row, cds.FieldByName(QStringLiteral("Kursbeginn"))));
        if (InsertVisit(*conn, rkv, standort, 2, QString(), serie, beginn))
            ++done;
    }
    return done;
}
