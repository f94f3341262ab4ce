/*
 * Builds a small frameless tool window with three panels: a birthday list read from the database,
 * clickable notices and an error area. The constructor creates the widgets and hooks up the
 * handlers, but the birthday query waits until its panel is opened or LoadGeburtstagsliste is
 * called. That query supplies signed day differences and FTODAY, on which sorting, filtering, row
 * colours and the calculated age depend. Clicks on notices go out as messages to MessageTarget or
 * FORM_HF, and an incoming message can remove a named component. SetConnection has to run before
 * the list is first loaded.
 */
#include "core/mainwindow/form_infopanel.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/infopanelmsg.h"
#include "components/ostradevdropinfoscontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/controlbase.h"
#include "platform/events.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds halves to the even neighbour.
int roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

} // namespace

// The data source takes the query's address, so the query must stay declared before it in the
// class: members are built in declaration order and destroyed in reverse.
TFORM_INFOPANEL::TFORM_INFOPANEL(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      DataSource_Geburtstagsliste(&ADOQuery_Geburtstagsliste)
{
    setObjectName(QStringLiteral("Form_InfoPanel"));
    resize(351, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* border = new QFrame(this);
    border->setFrameShape(QFrame::Panel);
    border->setFrameShadow(QFrame::Sunken);
    border->setLineWidth(2);
    layout->addWidget(border);
    auto* borderLayout = new QVBoxLayout(border);
    borderLayout->setContentsMargins(2, 2, 2, 2);

    OstraDevPanelControl_Messages = new TOstraDevPanelControl(border);
    OstraDevPanelControl_Messages->setObjectName(QStringLiteral("OstraDevPanelControl_Messages"));
    OstraDevPanelControl_Messages->HeaderOptions()->SetButtons(TOstraDevPCHButtons{hbsMinimize});
    borderLayout->addWidget(OstraDevPanelControl_Messages);

    struct PanelDef
    {
        TOstraDevPCPanel** panel;
        const char* name;
        const char* caption;
        const char* hint;
    };
    // The order of the rows sets the panel indexes used further down: 0 is the birthday list, 1
    // the notices, 2 the errors.
    const PanelDef panels[] = {
        {&OstraDevPCPanel_Messages_Birthday, "OstraDevPCPanel_Messages_Birthday", "Geburtstagsliste ",
         "Geburtstagsliste"},
        {&OstraDevPCPanel_Messages_Info, "OstraDevPCPanel_Messages_Info", "Programmhinweise",
         "Programmhinweise (Session bezogen)"},
        {&OstraDevPCPanel_Messages_Errors, "OstraDevPCPanel_Messages_Errors", "Fehlermeldungen",
         "Programmfehler (werden in Datenbank gespeichert)"},
    };
    for (const PanelDef& def : panels) {
        TOstraDevPCPanel* panel = OstraDevPanelControl_Messages->NewPanel();
        panel->setObjectName(QString::fromLatin1(def.name));
        panel->SetCaption(QString::fromUtf8(def.caption));
        panel->setToolTip(QString::fromUtf8(def.hint));
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        *def.panel = panel;
    }

    OstraDevDbGrid_Geburtstagsliste = new TOstraDevDbGrid(OstraDevPCPanel_Messages_Birthday);
    OstraDevDbGrid_Geburtstagsliste->setObjectName(QStringLiteral("OstraDevDbGrid_Geburtstagsliste"));
    OstraDevDbGrid_Geburtstagsliste->SetOptions((OstraDevDbGrid_Geburtstagsliste->Options() | dgRowSelect) &
                                                ~TDBGridOptions(dgEditing));
    struct ColumnDef
    {
        const char* field;
        int width;
        bool centred;
    };
    for (const ColumnDef& c : {ColumnDef{"Kunde", 191, false}, ColumnDef{"Geburtsdatum", 80, true},
                               ColumnDef{"Alter", 30, true}, ColumnDef{"DateDiff", 40, true}}) {
        TOstraDevColumn* column = OstraDevDbGrid_Geburtstagsliste->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->SetTitleCaption(QString::fromLatin1(c.field));
        column->SetWidth(c.width);
        if (c.centred)
            column->SetAlignment(Qt::AlignCenter);
        column->SetAutoWidth(QLatin1String(c.field) == QLatin1String("Kunde"));
    }
    OstraDevDbGrid_Geburtstagsliste->SetDataSource(&DataSource_Geburtstagsliste);
    // DateDiff is today minus the birthday: on 10 March, a birthday on 12 March has -2 and one on
    // 8 March has 2. Today's rows are bold throughout; in other rows just the DateDiff cell
    // changes, to green for -100 to -1 and to bold red outside that range. As the displayed text
    // drops the sign, the colour tells coming birthdays from past ones.
    OstraDevDbGrid_Geburtstagsliste->OnDrawColumnCell = [this](TOstraDevDbGrid* grid, const QRect& rect,
                                                               int col, TOstraDevColumn* column,
                                                               TGridDrawState state) {
        // Read from the query's current record, so this relies on the query standing on the row
        // being drawn. A missing field counts as 0 and makes the row bold.
        TField* field = ADOQuery_Geburtstagsliste.FindField(QStringLiteral("DateDiff"));
        const int diff = field ? field->AsInteger() : 0;
        TGridCanvas& canvas = grid->Canvas();
        if (diff == 0) {
            canvas.Font.setBold(true);
        } else if (column->FieldName() == QLatin1String("DateDiff")) {
            if (diff >= -100 && diff <= -1) {
                canvas.FontColor = 0x008000;
            } else {
                canvas.FontColor = clRed;
                canvas.Font.setBold(true);
            }
        }
        grid->DefaultDrawColumnCell(rect, col, column, state);
    };
    OstraDevPCPanel_Messages_Birthday->layout()->addWidget(OstraDevDbGrid_Geburtstagsliste);
    CheckBox_NurHeute = new QCheckBox(QStringLiteral("nur Kunden anzeigen, die heute Geburtstag haben"),
                                      OstraDevPCPanel_Messages_Birthday);
    CheckBox_NurHeute->setObjectName(QStringLiteral("CheckBox_NurHeute"));
    CheckBox_NurHeute->setChecked(true);
    OstraDevPCPanel_Messages_Birthday->layout()->addWidget(CheckBox_NurHeute);
    // Connected after setChecked(true), so setting the initial state doesn't run the filter
    // handler on a query that isn't open yet.
    connect(CheckBox_NurHeute, &QCheckBox::toggled, this, [this] { CheckBox_NurHeuteClick(); });

    ScrollBox_Info = new TOstraDevDropInfosControl(OstraDevPCPanel_Messages_Info);
    ScrollBox_Info->setObjectName(QStringLiteral("ScrollBox_Info"));
    {
        TOstraDevDropInfosColors* colors = ScrollBox_Info->DropInfosColors();
        colors->SetTitleStartColor(15461355);
        colors->SetTitleEndColor(12961221);
        colors->SetTitleTextColor(8674048);
        colors->SetTitleFocusText(clBlack);
        colors->SetTextBackColor(14811134);
        colors->SetTextFocusBackColor(16513776);
        colors->SetTextFontColor(clBlack);
        colors->SetFrameColor(6710886);
        QPalette pal = ScrollBox_Info->palette();
        pal.setColor(QPalette::Window, ToQColor(13224135));
        ScrollBox_Info->setPalette(pal);
    }
    ScrollBox_Info->SetShowTime(true);
    ScrollBox_Info->SetSpace(1);
    ScrollBox_Info->SetMargin(0);
    ScrollBox_Info->SetFocusBackMainForm(true);
    ScrollBox_Info->OnTextClick = [this](TInfoPanelMsg* msg) { ScrollBox_InfoTextClick(msg); };
    OstraDevPCPanel_Messages_Info->layout()->addWidget(ScrollBox_Info);

    ScrollBox_Errors = new QScrollArea(OstraDevPCPanel_Messages_Errors);
    ScrollBox_Errors->setObjectName(QStringLiteral("ScrollBox_Errors"));
    ScrollBox_Errors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OstraDevPCPanel_Messages_Errors->layout()->addWidget(ScrollBox_Errors);

    // Alter has no column in the SQL; calcFields works it out from the birth date and FTODAY.
    ADOQuery_Geburtstagsliste.AddCalcField(QStringLiteral("Alter"), ftInteger);
    ADOQuery_Geburtstagsliste.OnCalcFields = [this](TDataSet& ds) { calcFields(ds); };

    OstraDevPanelControl_Messages->OnHeaderButtonClick = [this](QObject*, TOstraDevPCHButton button) {
        if (button == hbsMinimize)
            hide();
    };
    // Loads the birthdays on the first visit to panel 0. While the query stays open, later visits
    // keep the same rows; fresh ones need a direct call to LoadGeburtstagsliste.
    OstraDevPanelControl_Messages->OnPanelChange = [this](QObject*) {
        if (OstraDevPanelControl_Messages->ActiveIndex() == 0 && !ADOQuery_Geburtstagsliste.Active())
            LoadGeburtstagsliste();
    };
    LoadChildren(this);
    // Starting on the notices keeps the constructor from querying the database before a connection
    // has been set.
    OstraDevPanelControl_Messages->SetActiveIndex(1);
}

TFORM_INFOPANEL::~TFORM_INFOPANEL()
{
    // The grid is a child widget, deleted by the QWidget destructor after the query and data
    // source members are gone. Detaching it here keeps it from reaching into destroyed objects.
    OstraDevDbGrid_Geburtstagsliste->SetDataSource(nullptr);
}

void TFORM_INFOPANEL::SetConnection(TConnection* AConnection)
{
    FADOConnection = AConnection;
    ADOQuery_Geburtstagsliste.SetConnection(AConnection);
}

void TFORM_INFOPANEL::SetGridDesigner(TOstraDevDbGridDesigner* ADesigner)
{
    OstraDevDbGrid_Geburtstagsliste->SetDesigner(ADesigner);
}

void TFORM_INFOPANEL::InfoPanelShow()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect work = screen ? screen->availableGeometry() : full;
    // With 1040 of 1080 rows usable on a 1920 by 1080 screen this is 40, and a 351 by 320 window
    // at bottom right goes to x 1569 and y 1080 - 40 - 320 + 1 = 721.
    TaskbarHeight = full.height() - work.height();
    if (FPANELPOSITION == poBottomRight)
        move(full.width() - width(), full.height() - TaskbarHeight - height() + 1);
    else
        move((full.width() - width()) / 2, 0);
    if (isHidden())
        show();
    update();
}

void TFORM_INFOPANEL::LoadGeburtstagsliste()
{
    TADOQuery& q = ADOQuery_Geburtstagsliste;
    // Closing and clearing first lets the list be reloaded, for instance after FDiffDays or
    // FStandort_ID changed, as both are written into the SQL text.
    q.Close();
    q.SQL.Clear();
    // Each customer's birthday nearest to today: last year's, this year's or next year's, so the
    // window reaches across the turn of the year. A 29 February birthday falls on 28 February in
    // other years (adding whole years keeps the last day of the month).
    const QString days = QString::number(FDiffDays);
    q.SQL.Add(QStringLiteral("SELECT * FROM("));
    // DISTINCT merges the repeats of a customer with several rows in tab_kunden_details. The td
    // column brings the server's date back for FTODAY.
    q.SQL.Add(QStringLiteral("SELECT DISTINCT CURDATE() td,d.Kunden_ID, ") +
              NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
              QStringLiteral(" Kunde, "
                             "k.Geburtsdatum,"));
    // On 31 December 2025, a birth date of 1 January 1980 gives 364 for y = 0, but y = 1 adds 46
    // years, reaches 1 January 2026 and gives -1, which a window of one day accepts.
    q.SQL.Add(QStringLiteral("CAST(DATEDIFF(CURDATE(),DATE_ADD(k.Geburtsdatum, INTERVAL "
                             "(YEAR(CURDATE())-YEAR(k.Geburtsdatum)+j.y) YEAR)) AS SIGNED) DateDiff"));
    q.SQL.Add(QStringLiteral("FROM tab_kunden_details d"));
    // An archived row on either side finds no partner here, so its k columns are null and the test
    // on Geburtsdatum below drops it.
    q.SQL.Add(
        QStringLiteral("LEFT JOIN tab_kunden k ON (k.Kunden_ID = d.Kunden_ID AND k.StandortID = d.StandortID "
                       "AND k.IstArchiv = 0 AND d.IstArchiv =0)"));
    q.SQL.Add(QStringLiteral("JOIN (SELECT -1 y UNION ALL SELECT 0 UNION ALL SELECT 1) j"));
    q.SQL.Add(QStringLiteral("WHERE 1"));
    q.SQL.Add(QStringLiteral("AND"));
    q.SQL.Add(QStringLiteral("d.StandortID = ") + QString::number(FStandort_ID));
    q.SQL.Add(QStringLiteral("AND"));
    q.SQL.Add(QStringLiteral("k.Geburtsdatum IS NOT NULL"));
    q.SQL.Add(QStringLiteral(") x"));
    // The outer SELECT is needed because WHERE can't use an alias of its own level. With FDiffDays
    // well below half a year, at most one of the three candidate years matches per customer.
    q.SQL.Add(QStringLiteral("WHERE DateDiff BETWEEN -") + days + QStringLiteral(" AND +") + days);
    q.Open();
    // Days ahead are shown without their minus sign.
    if (TField* diff = q.FindField(QStringLiteral("DateDiff")))
        diff->OnGetText = [](TField& field, QString& text, bool displayText) {
            // Changes the displayed text alone; the field keeps its sign, which the sort order and
            // the cell colours depend on.
            if (displayText && !field.IsNull())
                text = QString::number(std::abs(field.AsInteger()));
        };
    // Age is counted from the server's day, the same one DateDiff uses, not from the local clock.
    FTODAY = std::floor(q.FieldByName(QStringLiteral("td")).AsDateTime());
    // Without rows there is no td to read, so FTODAY returns to 0, which calcFields takes as no
    // day known.
    if (q.IsEmpty())
        FTODAY = 0;
    // Ascending signed values put coming birthdays first, then today's, then past ones, by name
    // within a day.
    q.SetSort(QStringLiteral("DateDiff,Kunde"));
    q.Locate(QStringLiteral("DateDiff"), 0);
    // The filter text is set even when the box is unchecked, so that CheckBox_NurHeuteClick can
    // switch it on later.
    q.SetFilter(QStringLiteral("DateDiff = 0"));
    q.SetFiltered(CheckBox_NurHeute->isChecked());
}

void TFORM_INFOPANEL::calcFields(TDataSet& ds)
{
    // A NaN date stays NaN through floor and leaves Alter unset.
    const TDateTime born = std::floor(ds.FieldByName(QStringLiteral("Geburtsdatum")).AsDateTime());
    if (std::isnan(born) || FTODAY == 0)
        return;
    // Rounding to the nearest year gives the age of the nearest birthday: one day before turning
    // 40, 14609 / 365.25 = 39.997 becomes 40.
    ds.FieldByName(QStringLiteral("Alter")).SetAsInteger(roundHalfEven((FTODAY - born) / 365.25));
}

void TFORM_INFOPANEL::CheckBox_NurHeuteClick()
{
    // Filters the rows already loaded; no new query is sent.
    ADOQuery_Geburtstagsliste.SetFiltered(CheckBox_NurHeute->isChecked());
}

void TFORM_INFOPANEL::ScrollBox_InfoTextClick(TInfoPanelMsg* Sender)
{
    // The flag drops a second click that arrives while the first is still being handled.
    if (!Sender || OnInfoPanelLoadEvent)
        return;
    OnInfoPanelLoadEvent = true;
    // Clears the flag on every way out, including the return without a target; otherwise later
    // clicks would be ignored for good.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{OnInfoPanelLoadEvent};
    QObject* target = MessageTarget ? MessageTarget : static_cast<QObject*>(FORM_HF);
    if (!target)
        return;
    // Both strings are locals passed by address, so a receiver must read them during the call and
    // not keep the pointers.
    const QString name = objectName();
    const QString id = Sender->SourceID;
    if (Sender->SourceType == stCustomer)
        SendMessage(target, WM_OPENKUNDE, reinterpret_cast<qintptr>(&name), reinterpret_cast<qintptr>(&id));
    else if (Sender->SourceType == stKVK)
        SendMessage(target, WM_SHOWMULTIKVK, reinterpret_cast<qintptr>(&name),
                    reinterpret_cast<qintptr>(&id));
}

bool TFORM_INFOPANEL::event(QEvent* e)
{
    if (TMessageEvent::MessageOf(e) == WM_INFOPANEL_FREECOMPONENT) {
        const auto* m = static_cast<TMessageEvent*>(e);
        const QString name = m->LParam() ? *reinterpret_cast<const QString*>(m->LParam()) : QString();
        // A null name would make findChild match any child, hence the check. deleteLater waits for
        // the event loop, so a component can request its own removal from inside one of its
        // handlers.
        if (QObject* component = name.isEmpty() ? nullptr : findChild<QObject*>(name))
            component->deleteLater();
        return true;
    }
    return QWidget::event(e);
}

void TFORM_INFOPANEL::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(e);
}
