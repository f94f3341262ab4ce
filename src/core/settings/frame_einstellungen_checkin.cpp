/*
 * Builds the check-in settings page and ties its controls to settings in the location's XML
 * configuration document. Load_Einstellungen opens the location's row and lets the properties fill
 * their controls; user changes then reach the properties through PropertyChanged, and
 * Save_Einstellungen passes the list to the base, which writes the changed ones. Loading raises
 * the same signals as a click or typing, so IsOnLoadEinstellungen must stay set throughout. The
 * tolerance fields depend on both the ignore box and the read-only state, which followKurszeiten
 * combines.
 */
#include "core/settings/frame_einstellungen_checkin.h"

#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/settings/ostradevproperty.h"
#include "core/settings/settingscontrols.h"
#include "platform/adoquery.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// FindConfigNode splits this at the backslash: root element "configuration", with the category
// element "CheckIn" below it.
const QString CheckInPath = QStringLiteral("configuration\\CheckIn");

QCheckBox* newCheckBox(const QString& caption, QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TFrame_Einstellungen_CheckIn::TFrame_Einstellungen_CheckIn(QWidget* parent)
    : TFrame_Einstellungen_Default(parent)
{
    setObjectName(QStringLiteral("Frame_Einstellungen_CheckIn"));
    auto* layout = new QVBoxLayout(Panel_Bereich);

    GroupBox_Kurszeiten = new QGroupBox(QStringLiteral(" Kurszeiten "), Panel_Bereich);
    GroupBox_Kurszeiten->setObjectName(QStringLiteral("GroupBox_Kurszeiten"));
    auto* kurs = new QVBoxLayout(GroupBox_Kurszeiten);
    // Child of the group box and not of Panel_Toleranz: the panel is disabled while this box is
    // ticked, and a box inside it could not be unticked again.
    CheckBox_KurszeitIgno =
        newCheckBox(QStringLiteral("Kurszeiten ignorieren"), GroupBox_Kurszeiten, "CheckBox_KurszeitIgno");
    kurs->addWidget(CheckBox_KurszeitIgno);
    Panel_Toleranz = new QFrame(GroupBox_Kurszeiten);
    Panel_Toleranz->setObjectName(QStringLiteral("Panel_Toleranz"));
    auto* toleranz = new QHBoxLayout(Panel_Toleranz);
    toleranz->setContentsMargins(0, 0, 0, 0);
    Label_Toleranz =
        new QLabel(QStringLiteral("Tolleranz Eincheckzeit in Minuten vor Kursbeginn: "), Panel_Toleranz);
    Label_Toleranz->setObjectName(QStringLiteral("Label_Toleranz"));
    const auto minuteEdit = [this](const char* name) {
        auto* edit = new TOstraSoftKeyEdit(Panel_Toleranz);
        edit->setObjectName(QLatin1String(name));
        edit->SetAlignment(Qt::AlignRight);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        edit->OnKeyPress = [](QObject* sender, QChar& key) {
            if (OstraHelper)
                OstraHelper->OstraOnlyNumInput(sender, key);
        };
        return edit;
    };
    const auto upDown = [this](const char* name, TOstraSoftKeyEdit* edit, int min, int max) {
        auto* control = new TOstraDevUpDown(Panel_Toleranz);
        control->setObjectName(QLatin1String(name));
        control->SetRange(min, max);
        control->SetAssociate(edit);
        return control;
    };
    OstraSoftEdit_CheckIn_VorKB = minuteEdit("OstraSoftEdit_CheckIn_VorKB");
    // 0 to 100 minutes before the course start, against 5 to 60 after it below; the default of 30
    // lies in both ranges.
    UpDown_CheckIn_VorKB = upDown("UpDown_CheckIn_VorKB", OstraSoftEdit_CheckIn_VorKB, 0, 100);
    Label_Nach = new QLabel(QStringLiteral("nach"), Panel_Toleranz);
    Label_Nach->setObjectName(QStringLiteral("Label_Nach"));
    OstraSoftEdit_CheckIn_NachKB = minuteEdit("OstraSoftEdit_CheckIn_NachKB");
    UpDown_CheckIn_NachKB = upDown("UpDown_CheckIn_NachKB", OstraSoftEdit_CheckIn_NachKB, 5, 60);
    toleranz->addWidget(Label_Toleranz);
    toleranz->addWidget(OstraSoftEdit_CheckIn_VorKB);
    toleranz->addWidget(UpDown_CheckIn_VorKB);
    toleranz->addWidget(Label_Nach);
    toleranz->addWidget(OstraSoftEdit_CheckIn_NachKB);
    toleranz->addWidget(UpDown_CheckIn_NachKB);
    toleranz->addStretch(1);
    kurs->addWidget(Panel_Toleranz);
    CheckBox_MsgZertKurs =
        newCheckBox(QStringLiteral("Meldung \"zertifizierter Kurs darf heute nicht besucht werden\""),
                    GroupBox_Kurszeiten, "CheckBox_MsgZertKurs");
    kurs->addWidget(CheckBox_MsgZertKurs);
    layout->addWidget(GroupBox_Kurszeiten);

    GroupBox_Meldungsliste = new QGroupBox(QStringLiteral(" Meldungsliste "), Panel_Bereich);
    GroupBox_Meldungsliste->setObjectName(QStringLiteral("GroupBox_Meldungsliste"));
    auto* liste = new QVBoxLayout(GroupBox_Meldungsliste);
    CheckBox_FastEncloseML = newCheckBox(QStringLiteral("Schnelles Entsperren in Meldungsliste"),
                                         GroupBox_Meldungsliste, "CheckBox_FastEncloseML");
    CheckBox_MLOnTop = newCheckBox(QStringLiteral("Meldungsliste immer in den Vordergrund"),
                                   GroupBox_Meldungsliste, "CheckBox_MLOnTop");
    CheckBox_AnzProWoche = newCheckBox(QStringLiteral("Anzahl pro Woche überwachen"), GroupBox_Meldungsliste,
                                       "CheckBox_AnzProWoche");
    for (QCheckBox* box : {CheckBox_FastEncloseML, CheckBox_MLOnTop, CheckBox_AnzProWoche})
        liste->addWidget(box);
    layout->addWidget(GroupBox_Meldungsliste);

    GroupBox_Sonstige = new QGroupBox(QStringLiteral(" Sonstige CheckIn-Optionen "), Panel_Bereich);
    GroupBox_Sonstige->setObjectName(QStringLiteral("GroupBox_Sonstige"));
    auto* sonstige = new QVBoxLayout(GroupBox_Sonstige);
    // The caption is negative: ticking the box turns the success sound off, in line with the
    // OnlyErrorJingles setting it is bound to.
    CheckBox_PlayJingleCheckIn = newCheckBox(
        QStringLiteral("Akkustische Ausgabe bei Erfolgreichen CheckIn oder CheckOut  deaktivieren"),
        GroupBox_Sonstige, "CheckBox_PlayJingleCheckIn");
    CheckBox_MsgOofUnit = newCheckBox(QStringLiteral("Abgelaufende Leistungen im Infopanel anzeigen"),
                                      GroupBox_Sonstige, "CheckBox_MsgOofUnit");
    CheckBox_BemInfopanel = newCheckBox(QStringLiteral("Aktive Bemerkungen immer ins Infopanel"),
                                        GroupBox_Sonstige, "CheckBox_BemInfopanel");
    for (QCheckBox* box : {CheckBox_PlayJingleCheckIn, CheckBox_MsgOofUnit, CheckBox_BemInfopanel})
        sonstige->addWidget(box);
    layout->addWidget(GroupBox_Sonstige);
    layout->addStretch(1);

    // A setting missing from the document shows what the check-in applies without it.
    const auto prop = [this](QWidget* control, const QVariant& defaultValue, const char* name) {
        // The page must be the property's parent: FindConfigNode casts the parent to
        // TFrame_Einstellungen_Default to get at the configuration row. As a QObject child the
        // property is also deleted with the page.
        return new TOstraDevProperty(this, control, defaultValue, CheckInPath, QLatin1String(name), psdbcfg);
    };
    // For check boxes -1 is ticked and 0 unticked, so without a stored setting course times are
    // ignored.
    Prop_Ignore_Kurszeit = prop(CheckBox_KurszeitIgno, -1, "Ignore_Kurszeit");
    Prop_MaxMin_vor_Kurs = prop(OstraSoftEdit_CheckIn_VorKB, 30, "MaxMin_vor_Kurs");
    Prop_MaxMin_nach_Kurs = prop(OstraSoftEdit_CheckIn_NachKB, 30, "MaxMin_nach_Kurs");
    Prop_ZertKursMsg = prop(CheckBox_MsgZertKurs, 0, "ZertKursMsg");
    Prop_NoWarnQuery = prop(CheckBox_FastEncloseML, 0, "NoWarnQuery");
    Prop_AlwaysToFront = prop(CheckBox_MLOnTop, 0, "AlwaysToFront");
    Prop_WarnVisitsInWeek = prop(CheckBox_AnzProWoche, -1, "WarnVisitsInWeek");
    Prop_OnlyErrorJingles = prop(CheckBox_PlayJingleCheckIn, 0, "OnlyErrorJingles");
    Prop_WarnOutOfUnits = prop(CheckBox_MsgOofUnit, -1, "WarnOutOfUnits");
    Prop_AlwaysIntoInfopanel = prop(CheckBox_BemInfopanel, 0, "AlwaysIntoInfopanel");

    connect(CheckBox_KurszeitIgno, &QCheckBox::toggled, this, [this] { CheckBox_KurszeitIgnoClick(); });
    const std::pair<QCheckBox*, TOstraDevProperty*> boxes[] = {
        {CheckBox_MsgZertKurs, Prop_ZertKursMsg},
        {CheckBox_FastEncloseML, Prop_NoWarnQuery},
        {CheckBox_MLOnTop, Prop_AlwaysToFront},
        {CheckBox_AnzProWoche, Prop_WarnVisitsInWeek},
        {CheckBox_PlayJingleCheckIn, Prop_OnlyErrorJingles},
        {CheckBox_MsgOofUnit, Prop_WarnOutOfUnits},
        {CheckBox_BemInfopanel, Prop_AlwaysIntoInfopanel}};
    // The handlers capture the property pointers by value, so the properties must be created
    // before this loop.
    for (const auto& [box, property] : boxes)
        connect(box, &QCheckBox::toggled, this, [this, property] { PropertyChanged(property); });
    // textChanged also fires when code sets the text, not just on typing; during a load
    // PropertyChanged drops the call.
    connect(OstraSoftEdit_CheckIn_VorKB, &QLineEdit::textChanged, this,
            [this] { PropertyChanged(Prop_MaxMin_vor_Kurs); });
    connect(OstraSoftEdit_CheckIn_NachKB, &QLineEdit::textChanged, this,
            [this] { PropertyChanged(Prop_MaxMin_nach_Kurs); });
    // Brings the tolerance fields in line with the new, unticked box, as no toggled signal has
    // fired yet.
    followKurszeiten();
}

QList<TOstraDevProperty*> TFrame_Einstellungen_CheckIn::properties() const
{
    // A property left out of this list would be loaded and edited but not saved.
    return {Prop_Ignore_Kurszeit, Prop_MaxMin_vor_Kurs,    Prop_MaxMin_nach_Kurs, Prop_ZertKursMsg,
            Prop_NoWarnQuery,     Prop_AlwaysToFront,      Prop_WarnVisitsInWeek, Prop_OnlyErrorJingles,
            Prop_WarnOutOfUnits,  Prop_AlwaysIntoInfopanel};
}

void TFrame_Einstellungen_CheckIn::SetReadOnly(bool Value)
{
    // The base enables or disables every child widget, the tolerance fields included. Leaving
    // read-only with the ignore box ticked would open them, so followKurszeiten has to run after
    // it.
    TFrame_Einstellungen_Default::SetReadOnly(Value);
    followKurszeiten();
}

bool TFrame_Einstellungen_CheckIn::DoSaveQueryXMLData()
{
    // False would make saveChangedProperties skip the write and leave the settings marked as
    // changed.
    return true;
}

bool TFrame_Einstellungen_CheckIn::Load_Einstellungen()
{
    IsOnLoadEinstellungen = true;
    // Clears the flag on each way out, the early return and an exception included; left set, it
    // would make the page ignore later edits.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{IsOnLoadEinstellungen};
    // A positive Standort_ID wins, then the active location, then location 1 when there is no
    // helper.
    int standort = Standort_ID;
    if (standort <= 0)
        standort = OstraHelper ? OstraHelper->ActiveStandortID() : 1;
    if (!OpenXmlData(DM ? &DM->ADOConnection : nullptr, standort))
        return false;
    // Each GetValue parses the row's Data on its own, so the order is free. A change of
    // CheckBox_KurszeitIgno here still runs followKurszeiten, as only the recording in the
    // property is held back.
    for (TOstraDevProperty* property :
         {Prop_Ignore_Kurszeit, Prop_MaxMin_vor_Kurs, Prop_MaxMin_nach_Kurs, Prop_ZertKursMsg,
          Prop_NoWarnQuery, Prop_AlwaysIntoInfopanel, Prop_AlwaysToFront, Prop_WarnVisitsInWeek,
          Prop_OnlyErrorJingles, Prop_WarnOutOfUnits})
        property->GetValue();
    // The positions come from the texts just loaded, hence after the loop; toInt gives 0 for text
    // that is not a number. The load flag is still set, so a text change caused here is not
    // recorded.
    UpDown_CheckIn_VorKB->SetPosition(OstraSoftEdit_CheckIn_VorKB->text().toInt());
    UpDown_CheckIn_NachKB->SetPosition(OstraSoftEdit_CheckIn_NachKB->text().toInt());
    return true;
}

bool TFrame_Einstellungen_CheckIn::Save_Einstellungen()
{
    return SaveChangedProperties(properties());
}

void TFrame_Einstellungen_CheckIn::CheckBox_KurszeitIgnoClick()
{
    PropertyChanged(Prop_Ignore_Kurszeit);
    followKurszeiten();
}

void TFrame_Einstellungen_CheckIn::followKurszeiten()
{
    // A read-only page stays read-only whatever the box says.
    const bool on = !ReadOnly() && !CheckBox_KurszeitIgno->isChecked();
    // Each control is set on its own because Qt keeps an explicitly disabled child disabled when
    // its parent is enabled again. The list type is spelled out as the elements are pointers to
    // different classes.
    for (QWidget* control : std::initializer_list<QWidget*>{
             Panel_Toleranz, OstraSoftEdit_CheckIn_VorKB, OstraSoftEdit_CheckIn_NachKB, Label_Toleranz,
             Label_Nach, UpDown_CheckIn_VorKB, UpDown_CheckIn_NachKB})
        control->setEnabled(on);
}
